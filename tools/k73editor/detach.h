#pragma once
// A window's children outlive the window's own part of its destruction (the
// toolkit deletes them afterwards): what they signal on their way out must
// not reach the half-destroyed window.

#include <QObject>

namespace k73editor {

inline void detachChildren(QObject *owner) {
    for (QObject *child : owner->findChildren<QObject *>())
        QObject::disconnect(child, nullptr, owner, nullptr);
}

} // namespace k73editor
