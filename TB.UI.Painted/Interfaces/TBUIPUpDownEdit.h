// A numeric spin field: the single-line edit over a fixed background picture with an up and a
// down button at its right. A button click steps the value onto the step grid within 0 .. 100,
// a held button repeats the step, and a burst of button clicks is reported once, 0.2 s after the
// last, by ButtonClick.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIPEdit.h"

class TBTimerEvent;

class TBUIPUpDownEdit : public TBUIPEdit
{
    TB_CLASS(TBUIPUpDownEdit, TBUIPEdit)
public:
    // The pictures, resources of the application.
    static constexpr char16_t kBackgroundPicture[] = u"#Icons/EditUpDown_BackgroundL.jpg";
    static constexpr char16_t kUpPicture[] = u"#Icons/EditUpDown_UpButton.jpg";
    static constexpr char16_t kUpHoveredPicture[] = u"#Icons/EditUpDown_UpButton_Over_color.png#Multiply";
    static constexpr char16_t kUpPressedPicture[] = u"#Icons/EditUpDown_UpButton_Pressed.jpg";
    static constexpr char16_t kDownPicture[] = u"#Icons/EditUpDown_DownButton.png";
    static constexpr char16_t kDownHoveredPicture[] = u"#Icons/EditUpDown_DownButton_Over_color.png#Multiply";
    static constexpr char16_t kDownPressedPicture[] = u"#Icons/EditUpDown_DownButton_Pressed.png";

    // The edit's keys; the field's look is written over them before it paints.
    struct StyleKeys : TBUIPEdit::StyleKeys
    {
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kFont, TBUIPStyleKey::Kind::Font, true},
            {u"", kColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kBackgroundColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPUpDownEdit(TBString const& name, R<TBWUIContainer> const& parent);
    // Stops the five timers.
    ~TBUIPUpDownEdit() override;

    static TBEvent EventButtonClick();

    // The margins and the visible characters of "0" in the control's font, and the buttons.
    TBVector2 GetMinSize() override;
    using TBUIPEdit::GetMinSize;
    // Every attribute through the widget's attribute setters; the edit's and the control's own
    // attribute handling does not run.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // The layout follows the rectangle.
    void OnRectChanged() override;
    TBString GetStyleName() override;
    void OnEnter() override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    void OnPressed(TBPoint2 const& point) override;
    void OnReleased(TBPoint2 const& point) override;
    // A button: the focus cleared (the edit takes its text back), then one step and the report
    // timer restarted; elsewhere the edit's click.
    void OnClick(TBPoint2 const& point) override;
    // On a button nothing more: the root has already delivered the second click.
    void OnDoubleClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    void SetVisibleChars(i32 count) override;
    // The number modes clamp into the range first, unless the up button is held.
    void SetFocus(bool focused) override;
    using TBUIPEdit::SetFocus;

    // One step up (+1) or down (-1) onto the step grid, in cents rounded half away from zero,
    // kept within the range; text mode steps nothing.
    void Step(int direction);
    void SetStep(float step) { m_step = step; }
    TBRect const& GetUpRect() const { return m_upRect; }
    TBRect const& GetDownRect() const { return m_downRect; }
    TBRect const& GetTextArea() const { return m_textArea; }
    TBString const& GetMarginsText() const { return m_margins; }
    bool IsUpPressed() const { return m_upPressed != 0; }
    bool IsDownPressed() const { return m_downPressed != 0; }
    bool IsUpHovered() const { return m_upHovered != 0; }

    enum : i32
    {
        TimerDelayUp,
        TimerRepeatUp,
        TimerDelayDown,
        TimerRepeatDown,
        TimerReport,
    };
    // The timers, for tests that tick them by hand.
    TBTimerEvent* GetTimerForTesting(i32 which) const;

private:
    void _Layout();
    void _StopRepeats();
    // A button's click: false when the widget went with the focus change.
    void _ButtonClick(int direction);
    void _OnDelayUp(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnRepeatUp(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnDelayDown(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnRepeatDown(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _OnReport(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    void _DrawButton(TBUIPainter& painter, TBRect const& rect, bool pressed, bool hovered,
                     char16_t const* normal, char16_t const* over, char16_t const* down);

    u32 m_upPressed;
    u32 m_downPressed;
    u32 m_upHovered;
    u32 m_downHovered;
    float m_step;
    float m_minimum;
    float m_maximum;
    TBRect m_textArea;
    TBRect m_upRect;
    TBRect m_downRect;
    TBString m_margins;
    TBObjectDeleteHandler<TBTimerEvent> m_repeatUp;
    TBObjectDeleteHandler<TBTimerEvent> m_delayUp;
    TBObjectDeleteHandler<TBTimerEvent> m_repeatDown;
    TBObjectDeleteHandler<TBTimerEvent> m_delayDown;
    TBObjectDeleteHandler<TBTimerEvent> m_report;
};
