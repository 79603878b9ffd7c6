#include "TBUIPGroupBackground.h"
#include "TBError.h"

namespace
{
constexpr char16_t kSelector[] = u"groupbox";
} // namespace

TBUIPGroupBackground::TBUIPGroupBackground(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPImage(name, parent)
{
    // The style sheet is the application's own: a bad entry shows as a plain picture, not as an
    // error of whoever builds the layout.
    TBError::ReentryProtection quiet;
    (void)SetImageURL(GetStyleURL(kSelector, u"image"));
    TBString const stretch = GetStyleValue(kSelector, u"stretch");
    if (!stretch.IsEmpty())
        (void)SetStretch(stretch);
}
