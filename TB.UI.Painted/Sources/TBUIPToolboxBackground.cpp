#include "TBUIPToolboxBackground.h"
#include "TBError.h"

namespace
{
using Keys = TBUIPToolboxBackground::StyleKeys;
} // namespace

TBUIPToolboxBackground::TBUIPToolboxBackground(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPImage(name, parent)
{
    // The style sheet is the application's own: a bad entry shows as a plain picture, not as an
    // error of whoever builds the layout.
    TBError::ReentryProtection quiet;
    (void)SetImageURL(GetStyleURL(Keys::kToolboxClass, Keys::kImage));
    (void)SetStretch(GetStyleValue(Keys::kToolboxClass, Keys::kStretch));
}

TBUIPToolboxBackground::~TBUIPToolboxBackground() = default;
