/*
 * Turns the JSON text of a ride plan into a list of typed actions, or refuses it with a line
 * number and a reason. The text is parsed once by Qt for its values and then scanned a second time
 * for the offset where each array element starts, because a refusal has to name a line. Each
 * element then has its action name looked up in a table, its own keys read and range-checked,
 * unknown keys refused and its start time compared with earlier ones. The first problem ends the
 * parse, so a caller gets a whole plan or none.
 */
#include "rideplan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace faretool {
namespace {

int lineAt(const QByteArray &text, qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    return static_cast<int>(std::count(text.cbegin(), text.cbegin() + offset, '\n')) + 1;
}

// Where each element of the top-level array begins, for the line of a
// refusal (the JSON reader keeps no positions). The text is known to be a
// valid JSON array.
std::vector<qsizetype> elementOffsets(const QByteArray &text) {
    std::vector<qsizetype> starts;
    int depth = 0;
    bool inString = false, escaped = false, expectValue = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets and commas inside a string are text, so they must not touch the depth or
        // announce a new element.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        // This stands before the switch because an element's own opening bracket raises the depth
        // to 2. For "[1, {}]" it records offsets 1 and 4. The test for ']' keeps an empty array
        // from yielding an element.
        if (expectValue && depth == 1 && c != ']') {
            starts.push_back(i);
            expectValue = false;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth == 1)
                expectValue = true;
            break;
        case ']':
        case '}': --depth; break;
        case ',':
            // Commas at a greater depth separate the members of an action, not actions.
            if (depth == 1)
                expectValue = true;
            break;
        default: break;
        }
    }
    return starts;
}

// Pairs the spelling used in the plan file with its action kind. The table serves both the lookup
// and the list of names in the refusal, so a new entry reaches both.
struct Kind {
    const char *name;
    PlanAction::Kind kind;
};
constexpr Kind kKinds[] = {
    {"reset", PlanAction::Kind::Reset},
    {"step", PlanAction::Kind::Step},
    {"back", PlanAction::Kind::Back},
    {"announce", PlanAction::Kind::Announce},
    {"announce-back", PlanAction::Kind::AnnounceBack},
    {"late-night", PlanAction::Kind::LateNight},
    {"backlight", PlanAction::Kind::Backlight},
    {"clear", PlanAction::Kind::Clear},
    {"wait", PlanAction::Kind::Wait},
};

// A whole number in [low, high], or the reason it is not.
std::optional<qint64> wholeNumber(const QJsonValue &v, qint64 low, qint64 high, const QString &key,
                                  QString *why) {
    const double d = v.toDouble(std::nan(""));
    // A missing value or a string such as "5" fails isDouble(), and 2.5 fails the floor test,
    // while 2.0 passes as 2. Both bounds are inclusive, and testing them before the cast keeps the
    // conversion in range.
    if (!v.isDouble() || std::isnan(d) || d != std::floor(d) || d < static_cast<double>(low) ||
        d > static_cast<double>(high)) {
        *why = QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(key).arg(low).arg(high);
        return std::nullopt;
    }
    return static_cast<qint64>(d);
}

} // namespace

PlanResult parseRidePlan(const QByteArray &json) {
    PlanResult result;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = {lineAt(json, parseError.offset),
                        QStringLiteral("not JSON: %1").arg(parseError.errorString())};
        return result;
    }
    if (!doc.isArray()) {
        result.error = {1, QStringLiteral("a plan is a JSON array of actions")};
        return result;
    }
    const QJsonArray array = doc.array();
    const std::vector<qsizetype> offsets = elementOffsets(json);
    RidePlan plan;
    qint64 lastAt = -1;
    bool reset = false;
    for (qsizetype n = 0; n < array.size(); ++n) {
        const int line =
            n < static_cast<qsizetype>(offsets.size()) ? lineAt(json, offsets[static_cast<size_t>(n)]) : 1;
        // Returns a copy of the result with its plan still unset, which is how a caller tells a
        // refusal.
        auto refuse = [&](const QString &why) {
            result.error = {line, why};
            return result;
        };
        if (!array[n].isObject())
            return refuse(QStringLiteral("an action is a JSON object such as {\"do\": \"step\"}"));
        const QJsonObject o = array[n].toObject();
        const QString name = o.value(QStringLiteral("do")).toString();
        const Kind *kind = nullptr;
        for (const Kind &k : kKinds)
            if (name == QLatin1String(k.name))
                kind = &k;
        // A "do" that is not a string reads as an empty name and lands here too, reported as
        // unknown rather than absent.
        if (!kind) {
            QStringList names;
            for (const Kind &k : kKinds)
                names << QLatin1String(k.name);
            return refuse(
                o.contains(QStringLiteral("do"))
                    ? QStringLiteral("unknown action \"%1\" (one of %2)").arg(name, names.join(u", "))
                    : QStringLiteral("the action has no \"do\""));
        }
        PlanAction a;
        a.kind = kind->kind;
        a.line = line;
        // Each case below adds the keys its action takes; whatever remains outside this set is
        // refused after the switch, such as "ms" on a step.
        QSet<QString> allowed{QStringLiteral("do"), QStringLiteral("at")};
        QString why;
        switch (a.kind) {
        case PlanAction::Kind::Wait: {
            allowed << QStringLiteral("ms");
            if (!o.contains(QStringLiteral("ms")))
                return refuse(QStringLiteral("a wait needs \"ms\""));
            const auto ms =
                wholeNumber(o.value(QStringLiteral("ms")), 0, kPlanLongestMs, QStringLiteral("ms"), &why);
            if (!ms)
                return refuse(why);
            a.ms = *ms;
            break;
        }
        case PlanAction::Kind::LateNight:
        case PlanAction::Kind::Clear:
            allowed << QStringLiteral("on");
            // An absent "on" is refused as well, since an undefined value is not a bool.
            if (!o.value(QStringLiteral("on")).isBool())
                return refuse(QStringLiteral("\"%1\" needs \"on\": true or false").arg(name));
            a.on = o.value(QStringLiteral("on")).toBool();
            break;
        case PlanAction::Kind::Backlight: {
            allowed << QStringLiteral("state");
            const auto state =
                wholeNumber(o.value(QStringLiteral("state")), 0, 2, QStringLiteral("state"), &why);
            if (!state)
                return refuse(why);
            a.state = static_cast<int>(*state);
            break;
        }
        case PlanAction::Kind::Reset:
            allowed << QStringLiteral("section");
            // The section is optional: without it the field stays 0, a value the plan itself
            // cannot give because the range starts at 1.
            if (o.contains(QStringLiteral("section"))) {
                const auto section =
                    wholeNumber(o.value(QStringLiteral("section")), 1, 300, QStringLiteral("section"), &why);
                if (!section)
                    return refuse(why);
                a.section = static_cast<int>(*section);
            }
            reset = true;
            break;
        default: break;
        }
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allowed.contains(it.key()))
                return refuse(QStringLiteral("\"%1\" takes no \"%2\"").arg(name, it.key()));
        if (o.contains(QStringLiteral("at"))) {
            const auto at =
                wholeNumber(o.value(QStringLiteral("at")), 0, kPlanLongestMs, QStringLiteral("at"), &why);
            if (!at)
                return refuse(why);
            // Only stated times are compared, and equal ones pass. Waits are not added up: 1000, a
            // wait of 5000, then 3000 passes here, while 3000 followed by 1000 is refused.
            if (*at < lastAt)
                return refuse(QStringLiteral("\"at\" %1 comes before the time of an earlier action (%2)")
                                  .arg(*at)
                                  .arg(lastAt));
            lastAt = *at;
            a.atMs = *at;
        }
        // That leaves step, back, both announcements and clear, which need a reset somewhere
        // earlier in the array.
        const bool needsRoute = a.kind != PlanAction::Kind::Wait && a.kind != PlanAction::Kind::LateNight &&
                                a.kind != PlanAction::Kind::Backlight && a.kind != PlanAction::Kind::Reset;
        if (needsRoute && !reset)
            return refuse(QStringLiteral("\"%1\" before any reset: the route is not loaded yet").arg(name));
        plan.actions.push_back(a);
    }
    if (plan.actions.empty()) {
        result.error = {1, QStringLiteral("the plan has no actions")};
        return result;
    }
    result.plan = std::move(plan);
    return result;
}

} // namespace faretool
