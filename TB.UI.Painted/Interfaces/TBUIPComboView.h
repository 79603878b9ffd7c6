// The item view of a combo box's popup: an item is the text to show, not a URL, and has no icon.
// It shares the class record of the item view.
#pragma once

#include "TBUIPItemView.h"

class TBUIPComboView : public TBUIPItemView
{
public:
    // owner: the browser the view feeds; anything else feeds no widget.
    explicit TBUIPComboView(R<TBObject> const& owner);
    ~TBUIPComboView() override;

    // The item itself.
    TBString GetName(TBString const& item) const override;
    // None.
    R<TBUIImage> GetIcon(TBString const& item) override;
};
