// Makes thumbnails of one kind of document from its bytes: factories are made by class name
// once per process and looked up by document type (upper case).
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBStream;
class TBUIImageData;

class TBUIThumbnailFactory : public TBObject
{
    TB_CLASS(TBUIThumbnailFactory, TBObject)
public:
    TBUIThumbnailFactory();
    ~TBUIThumbnailFactory() override;

    // Appends the document types that it handles.
    [[nodiscard]] virtual u32 GetTypes(TBTList<TBString>& types) = 0;
    // Draws the thumbnail of the document read from the stream into the image, which keeps the
    // size the caller gave it.
    [[nodiscard]] virtual u32 CreateThumbnail(TBString const& path, TBString const& type, TBStream* stream,
                                              TBUIImageData& image) = 0;

    // A new factory of the named class, or null.
    static TBUIThumbnailFactory* Create(TBString const& name);
    // Upper-cased type to factory: every class of the class table, made once on first use and
    // kept for the process's life.
    static TBTDictionary<TBString, R<TBUIThumbnailFactory>>& GetFactories();
    // With the factory for the type; "Create.UnknownType" (the type as given) without one.
    [[nodiscard]] static u32 Create(TBString const& path, TBString const& type, TBStream* stream,
                                    TBUIImageData& image);
    // 1 when a factory is registered for the type.
    static u32 IsSupported(TBString const& type);
};
