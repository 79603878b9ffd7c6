// The painted check box: a picture of its state from the style, then its title. A click turns
// it over. Every look (picture, colour, font, shadow) is read under the selector of the state:
// the style class, "-disabled" when disabled, "-checked" or "-unchecked", "-over" when hovered.
#pragma once

#include "TBUIPControl.h"

class TBUIPCheckBox : public TBUIPControl
{
    TB_CLASS(TBUIPCheckBox, TBUIPControl)
public:
    // The state selectors after the style class ([disabled] checked or unchecked [over]) and
    // what the box reads under them.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kDisabledClass[] = u"-disabled";
        static constexpr char16_t kCheckedClass[] = u"-checked";
        static constexpr char16_t kUncheckedClass[] = u"-unchecked";
        static constexpr char16_t kOverClass[] = u"-over";
        static constexpr char16_t kImage[] = u"image";
        static constexpr char16_t kShadow[] = u"shadow";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"-checked", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-checked", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-checked", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"-checked", kShadow, TBUIPStyleKey::Kind::Flag, true},
            {u"-checked-over", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-checked-over", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-checked-over", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"-checked-over", kShadow, TBUIPStyleKey::Kind::Flag, true},
            {u"-unchecked", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-unchecked", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-unchecked", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"-unchecked", kShadow, TBUIPStyleKey::Kind::Flag, true},
            {u"-unchecked-over", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-unchecked-over", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-unchecked-over", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"-unchecked-over", kShadow, TBUIPStyleKey::Kind::Flag, true},
            {u"-disabled-checked", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-disabled-checked", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-disabled-checked", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"-disabled-checked", kShadow, TBUIPStyleKey::Kind::Flag, true},
            {u"-disabled-checked-over", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-disabled-checked-over", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-disabled-checked-over", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"-disabled-checked-over", kShadow, TBUIPStyleKey::Kind::Flag, true},
            {u"-disabled-unchecked", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-disabled-unchecked", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-disabled-unchecked", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"-disabled-unchecked", kShadow, TBUIPStyleKey::Kind::Flag, true},
            {u"-disabled-unchecked-over", kImage, TBUIPStyleKey::Kind::Image, true},
            {u"-disabled-unchecked-over", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"-disabled-unchecked-over", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"-disabled-unchecked-over", kShadow, TBUIPStyleKey::Kind::Flag, true},
        };
    };

    // The title is the localised "Title"; unchecked.
    TBUIPCheckBox(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPCheckBox() override;

    // The title's extent and the picture beside it with a gap, both of the checked look
    // whatever the state.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "Label" after the control's attributes; 1 only when the control's part fails.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    TBString GetStyleName() override;
    // Enabled: turns over, then redraws and fires Click inside a busy section.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    // Also writes the colour under the eight state selectors.
    void SetTextColor(TBUIColor const& color) override;
    TBString GetDumpText() override;

    // An equal text changes nothing; else redraws and relayouts. 0.
    u32 SetTitle(TBString const& title);
    TBString const& GetTitle() const { return m_title; }
    // Without an event; redraws on a change.
    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked == 1; }
    // The selector of the current state.
    TBString GetStateSelector();

protected:
    // Checked, redrawn and Click fired inside a busy section.
    void _Changed(i32 checked);

private:
    i32 m_checked;
    TBString m_title;
};
