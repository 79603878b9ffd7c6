/*
 * Supplies a combo list with plain text: an item's own string is its name and no item has an icon.
 * The owner is narrowed to a painted widget for the base.
 */
#include "TBUIPComboView.h"
#include "TBUIPWidget.h"

namespace
{
R<TBUIPWidget> OwnerWidget(R<TBObject> const& owner)
{
    R<TBUIPWidget> widget;
    widget.SafeSet(owner);
    return widget;
}
} // namespace

TBUIPComboView::TBUIPComboView(R<TBObject> const& owner) : TBUIPItemView(OwnerWidget(owner))
{
}

TBUIPComboView::~TBUIPComboView() = default;

TBString TBUIPComboView::GetName(TBString const& item) const
{
    return item;
}

R<TBUIImage> TBUIPComboView::GetIcon(TBString const&)
{
    return R<TBUIImage>();
}
