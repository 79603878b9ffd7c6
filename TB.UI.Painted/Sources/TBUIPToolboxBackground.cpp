#include "TBUIPToolboxBackground.h"
#include "TBError.h"

namespace
{
constexpr char16_t kSelector[] = u"toolbox";
} // namespace

TBUIPToolboxBackground::TBUIPToolboxBackground(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPImage(name, parent)
{
    // The style sheet is the application's own: a bad entry shows as a plain picture, not as an
    // error of whoever builds the layout.
    TBError::ReentryProtection quiet;
    (void)SetImageURL(GetStyleURL(kSelector, u"image"));
    (void)SetStretch(GetStyleValue(kSelector, u"stretch"));
}

TBUIPToolboxBackground::~TBUIPToolboxBackground() = default;
