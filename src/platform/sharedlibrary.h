#pragma once
// Outside libraries that serve one feature (MIDI synthesis, sound files, the
// audio device, speech) are opened on first use instead of being linked: each
// linked library is loaded and relocated at every start, before the first
// window, whether the feature is used or not.
//
// A library's functions are gathered in a table, declared from the library's
// own header so that the calls keep their types:
//
//   #define MY_FUNCTIONS(X) X(foo_open) X(foo_close)
//   struct FooLibrary { MY_FUNCTIONS(K73_LIBRARY_FUNCTION) };
//   const FooLibrary *fooLibrary() {
//       return openLibraryTable<FooLibrary>("libfoo.so.1", [](SharedLibrary &so, FooLibrary &t) {
//           MY_FUNCTIONS(K73_RESOLVE_FUNCTION) });
//   }
//
// A missing library, or one that lacks a function, gives no table (nullptr):
// the feature then fails as it does without its files, silently.

#include <QString>

namespace k73 {

class SharedLibrary {
  public:
    enum Binding { BindLazily, BindNow };
    // Opens soname (or the replacement given for it), once per process: the
    // library stays loaded until the end. BindNow resolves every function at
    // once, so that a library lacking one fails to open instead of failing
    // when that function is first called.
    explicit SharedLibrary(const char *soname, Binding binding = BindLazily);
    bool isOpen() const { return handle_ != nullptr; }
    void *symbol(const char *name) const;
    // What the loader said when the library could not be opened.
    const QString &error() const { return error_; }

  private:
    void *handle_ = nullptr;
    QString error_;
};

// Tests: open replacement instead of soname (a missing name shows how a
// feature behaves without its library). Set before the library is first used.
void substituteSharedLibrary(const char *soname, const char *replacement);

// The table of Table's functions from soname, filled by resolve once per
// process (thread-safe); nullptr when the library or one of its functions is
// missing.
template <class Table>
const Table *openLibraryTable(const char *soname, void (*resolve)(SharedLibrary &, Table &, bool &)) {
    static const Table *table = [&]() -> const Table * {
        SharedLibrary so(soname);
        if (!so.isOpen())
            return nullptr;
        static Table t;
        bool complete = true;
        resolve(so, t, complete);
        return complete ? &t : nullptr;
    }();
    return table;
}

} // namespace k73

#define K73_LIBRARY_FUNCTION(f) decltype(&::f) f = nullptr;
#define K73_RESOLVE_FUNCTION(f)                                                                              \
    t.f = reinterpret_cast<decltype(&::f)>(so.symbol(#f));                                                   \
    complete = complete && t.f != nullptr;
