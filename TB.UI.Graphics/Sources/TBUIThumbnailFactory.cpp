/*
 * Finds the object that makes thumbnails for a document type and hands the work to it. The table
 * is filled from the class registry on first use and keyed by upper-case type names; Create and
 * IsSupported search it in the same way, so they agree on which types exist.
 */
#include "TBUIThumbnailFactory.h"

#include "TBClassRegistries.h"
#include "TBError.h"

namespace
{
TBString UpperCase(TBString const& text)
{
    // MakeUpper changes the text in place, hence the copy.
    TBString upper = text;
    upper.MakeUpper();
    return upper;
}
} // namespace

TBUIThumbnailFactory::TBUIThumbnailFactory()
{
}

TBUIThumbnailFactory::~TBUIThumbnailFactory()
{
}

TBUIThumbnailFactory* TBUIThumbnailFactory::Create(TBString const& name)
{
    return TBUIThumbnailFactoryRegistry::Create(TBClassModules, &TBClassModule::thumbnailFactories, name);
}

TBTDictionary<TBString, R<TBUIThumbnailFactory>>& TBUIThumbnailFactory::GetFactories()
{
    // Never destroyed: the loader's worker may make thumbnails while the process ends.
    static auto& factories = *new TBTDictionary<TBString, R<TBUIThumbnailFactory>>();
    static bool filled = false;
    if (!filled)
    {
        // Set before the loop, so a nested call does not begin a second filling.
        filled = true;
        TBTList<TBString> names;
        (void)TBUIThumbnailFactoryRegistry::GetNames(TBClassModules, &TBClassModule::thumbnailFactories,
                                                     names);
        for (int i = 0; i < names.GetCount(); i++)
        {
            TBUIThumbnailFactory* factory = Create(names[i]);
            if (!factory)
                continue;
            TBTList<TBString> types;
            // A factory that cannot list its types is left out, and its failure is not reported to
            // whichever caller triggered the filling.
            if (factory->GetTypes(types))
            {
                TBError::GetCurrent().GetErrors().RemoveAll();
                delete factory;
                continue;
            }
            // One object serves all its types. "png" and "PNG" meet in one key, and a factory
            // registered later for the same type takes it over.
            for (int t = 0; t < types.GetCount(); t++)
                factories.Set(UpperCase(types[t]), R<TBUIThumbnailFactory>(factory));
        }
    }
    return factories;
}

u32 TBUIThumbnailFactory::Create(TBString const& path, TBString const& type, TBStream* stream,
                                 TBUIImageData& image)
{
    int found = 0;
    // Holds its own reference to the entry while the factory is checked and used.
    R<TBUIThumbnailFactory> factory = GetFactories().Get(UpperCase(type), found);
    if (!found || !factory)
    {
        TBError::Set(__FILE__, __LINE__, "Create.UnknownType") << type;
        return 1;
    }
    return factory->CreateThumbnail(path, type, stream, image);
}

u32 TBUIThumbnailFactory::IsSupported(TBString const& type)
{
    // An unknown type is an ordinary answer here and sets no error, unlike in Create.
    int found = 0;
    R<TBUIThumbnailFactory> const& factory = GetFactories().Get(UpperCase(type), found);
    return found && !!factory ? 1 : 0;
}
