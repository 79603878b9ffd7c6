#include "TBUIPGroupBackground.h"
#include "TBError.h"

namespace
{
using Keys = TBUIPGroupBackground::StyleKeys;
} // namespace

TBUIPGroupBackground::TBUIPGroupBackground(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPImage(name, parent)
{
    // The style sheet is the application's own: a bad entry shows as a plain picture, not as an
    // error of whoever builds the layout.
    TBError::ReentryProtection quiet;
    (void)SetImageURL(GetStyleURL(Keys::kGroupClass, Keys::kImage));
    TBString const stretch = GetStyleValue(Keys::kGroupClass, Keys::kStretch);
    if (!stretch.IsEmpty())
        (void)SetStretch(stretch);
}
