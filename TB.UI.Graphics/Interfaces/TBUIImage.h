// The image object that widgets hold, the image cache hands out and the painter draws:
// one pixel buffer with a change counter, so that a holder can tell when the pixels changed.
#pragma once

#include "TBObject.h"
#include "TBObjectRefBase.h"
#include "TBTList.h"
#include "TBUIColor.h"
#include "TBUIImageData.h"
#include "TBVector2.h"

class TBStream;

class TBUIImage : public TBObject
{
    TB_CLASS(TBUIImage, TBObject)
public:
    TBUIImage();
    ~TBUIImage() override;
    TBUIImage(TBUIImage const&) = delete;
    TBUIImage& operator=(TBUIImage const&) = delete;

    // Raised by every operation that replaces or frees the pixels.
    u32 GetChangeCount() const { return m_changes; }

    u32 Free();
    // Load does not raise the counter.
    [[nodiscard]] u32 Load(TBStream& stream);
    [[nodiscard]] u32 LoadResource(TBString const& name);

    TBVector2 GetSize() const { return m_data.GetSize(); }
    TBUIImageData& GetData() { return m_data; }
    TBUIImageData const& GetData() const { return m_data; }

    // Frees, then makes a buffer of the size truncated to whole pixels, transparent black.
    [[nodiscard]] u32 Create(TBVector2 const& size);
    // Frees, then takes a copy of the pixels.
    [[nodiscard]] u32 SetData(TBUIImageData const& data);
    [[nodiscard]] u32 CopyTo(TBUIImageData& data) const;
    // Every pixel becomes the colour, unblended; "Fill.NoImage" for a (0, 0) image.
    [[nodiscard]] u32 Fill(TBUIColor const& color);

    // Cut into pieces separated by whole rows (columns) of the split colour, top to bottom
    // (left to right); one new image per piece is appended. The new images belong to the
    // caller, which must take them over into owners: the list only observes them.
    [[nodiscard]] u32 SplitVertically(TBUIColor const& color, TBTList<R<TBUIImage>>& pieces);
    [[nodiscard]] u32 SplitHorizontally(TBUIColor const& color, TBTList<R<TBUIImage>>& pieces);

private:
    u32 _Split(TBUIColor const& color, TBTList<R<TBUIImage>>& pieces, bool rows);

    u32 m_changes;
    TBUIImageData m_data;
};
