// A colour chooser in a field: the current colour as a swatch with a drop-down arrow, the
// choices read from the layout. A click opens a popup list of the choices, each shown with its
// swatch; a choice becomes the current colour and is reported by ColorChanged.
#pragma once

#include "TBEvent.h"
#include "TBTList.h"
#include "TBUIColor.h"
#include "TBUIPControl.h"
#include "TBUIPItemView.h"

class TBUIPItemBrowser;
class TBUIPainter;
class TBWUIWindow;

class TBUIPComboColor : public TBUIPControl
{
    TB_CLASS(TBUIPComboColor, TBUIPControl)
public:
    // The items of the popup's view: colours as their eight-digit text, each with a swatch.
    class View : public TBUIPItemView
    {
    public:
        explicit View(R<TBUIPWidget> const& widget);
        ~View() override;
        TBString GetName(TBString const& item) const override;
        // A swatch of the item's colour in a thin dark frame, made once per colour.
        R<TBUIImage> GetIcon(TBString const& item) override;

    private:
        TBTList<TBUIImage*> m_swatches;
    };

    static constexpr float kDefaultLineHeight = 20.0f;
    static constexpr float kSwatchInset = 2.0f;
    static constexpr char16_t kArrowImage[] = u"Icons/ComboArrow.png";
    static constexpr char16_t kArrowHighlightedImage[] = u"Icons/ComboArrowH.png";

    TBUIPComboColor(TBString const& name, R<TBWUIContainer> const& parent);
    // Deletes the open popup.
    ~TBUIPComboColor() override;

    static TBEvent EventColorChanged();

    // (100, line height + 2).
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "LineHeight", then the texts of the "Color" children (AARRGGBB) as the choices. A text that
    // is no colour fails (the error of the colour parser) and leaves the choices as they were;
    // no children leave them too.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // Opens the popup of the choices; whatever was open goes first.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    void SetLineHeight(float height);
    float GetLineHeight() const { return m_lineHeight; }
    void SetColors(TBTList<TBUIColor> const& colors);
    TBTList<TBUIColor> const& GetColors() const { return m_colors; }
    // A different colour is stored, drawn and reported by ColorChanged.
    void SetColor(TBUIColor const& color);
    TBUIColor const& GetColor() const { return m_color; }
    // The open popup window, or null.
    TBWUIWindow* GetPopup() const;

private:
    void _OnChoice(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnPopupLosedFocus(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);

    float m_lineHeight;
    TBUIColor m_color;
    TBTList<TBUIColor> m_colors;
    R<TBObject> m_open;
};
