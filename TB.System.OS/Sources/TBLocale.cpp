#include "TBLocale.h"
#include "TBTDictionary.h"

namespace
{
typedef TBTDictionary<TBString, TBString> Texts;

// Module name to its texts; never destroyed (texts may be looked up while the process exits).
TBTDictionary<TBString, Texts*>& LoadedModules()
{
    static TBTDictionary<TBString, Texts*>& modules = *new TBTDictionary<TBString, Texts*>();
    return modules;
}
} // namespace

TBTDictionary<TBString, TBString>* TBLocale::GetDictionary(TBString const& module)
{
    int found = 0;
    Texts* texts = LoadedModules().Get(module, found);
    if (!found)
    {
        // No translation files are read yet: a module starts with no texts.
        texts = new Texts();
        LoadedModules().Set(module, texts);
    }
    return texts;
}
