// The painted scroll bar: the stretch of a longer content that is in view, shown on a track
// between two arrows, moved by the arrows, clicks on the track (repeated while held), a thumb
// drag and the wheel. It is drawn from two skins per orientation, each cut into nine pieces at
// lines of a split colour; the cut pieces are cached per URL for the whole process. User
// scrolling fires "TBUIPWidget::Drag" (the listener reads the position back).
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIPControl.h"

class TBTimerEvent;
class TBUIImage;

class TBUIPScrollBar : public TBUIPControl
{
    TB_CLASS(TBUIPScrollBar, TBUIPControl)
public:
    enum Part : i32
    {
        PartNone = -1,
        PartFirstArrow = 0,
        PartPageBefore,
        PartThumb,
        PartPageAfter,
        PartSecondArrow,
    };
    // The skin pieces along the axis: arrow, track, three thumb caps and bodies, grip, track, arrow.
    static constexpr i32 kPieceCount = 9;
    // Seconds between repeated steps of a held press.
    static constexpr float kRepeatSeconds = 0.2f;

    // The orientation selectors after the style class and the skin's keys under them.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kHorizontalClass[] = u"-horizontal";
        static constexpr char16_t kVerticalClass[] = u"-vertical";
        static constexpr char16_t kActive[] = u"active";
        static constexpr char16_t kInactive[] = u"inactive";
        static constexpr char16_t kSplitColor[] = u"split_color";
        static constexpr TBUIPStyleKey kTable[] = {
            {kHorizontalClass, kActive, TBUIPStyleKey::Kind::Image, true},
            {kHorizontalClass, kInactive, TBUIPStyleKey::Kind::Image, true},
            {kHorizontalClass, kSplitColor, TBUIPStyleKey::Kind::Color, true},
            {kVerticalClass, kActive, TBUIPStyleKey::Kind::Image, true},
            {kVerticalClass, kInactive, TBUIPStyleKey::Kind::Image, true},
            {kVerticalClass, kSplitColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    TBUIPScrollBar(TBString const& name, R<TBWUIContainer> const& parent);
    // Stops the repeat timer.
    ~TBUIPScrollBar() override;

    // (0, 0) while the content fits; else the thickness of the whole active skin, both ways.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "Orientation" ("Vertical" or "Horizontal") after the control's attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    TBString GetStyleName() override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    // Outside the thumb: starts the 0.2 s repeat of the step under the point.
    void OnPressed(TBPoint2 const& point) override;
    void OnReleased(TBPoint2 const& point) override;
    void OnWheel(TBPoint2 const& point, float delta) override;
    // One step by the part under the point; no Click event.
    void OnClick(TBPoint2 const& point) override;
    void OnDragStart(TBPoint2 const& point) override;
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;
    float GetFloatValue() override;
    TBString GetDumpText() override;

    // A change redraws.
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_orientation != 0; }
    float GetPosition() const { return m_position; }
    // Clamped to 0 .. content - visible; a change redraws. Raises no event.
    void SetPosition(float position);
    // A bar that starts or stops being needed relayouts; the position is not clamped again.
    void SetRange(float content, float visible);
    float GetContentLength() const { return m_content; }
    float GetVisibleLength() const { return m_visible; }
    // While the content is longer than the part in view.
    bool IsNeeded() const { return m_content > m_visible; }
    // Moves a follower's Drag connection from the bar it holds to another (either may be null):
    // held becomes bar, connection its new id (0 without a bar).
    template <class T>
    static void Attach(R<TBUIPScrollBar>& held, u32& connection, R<TBUIPScrollBar> const& bar, T* follower,
                       void (T::*onDrag)(R<TBObject> const&, TBEvent const&, R<TBObject> const&))
    {
        if (!!held)
            held->Disconnect(connection);
        connection = 0;
        held = bar;
        if (!!held)
            connection = held->Connect(R<TBObject>(follower), EventDrag(), onDrag, R<TBObject>());
    }

    // The thumb's length on a track of that length: its share of the content, but at least 40
    // or a tenth of the track. Drawing and dragging both go by it, so the thumb stays under the
    // pointer.
    float GetThumbLength(float track) const;
    // The part rectangles of the last paint that drew (widget-local, empty until then).
    TBRect const& GetPartRect(Part part) const;
    Part GetHoveredPart() const { return m_hovered; }
    // The part under a widget-local point, in the order the clicks test; PartNone outside all.
    Part GetPartAt(TBPoint2 const& point) const;
    bool IsRepeating() const;
    // The selector of the style values: the style class and the orientation.
    TBString GetSkinSelector();
    // The cut pieces of a skin URL, from the process-wide cache (cut at the first use, in this
    // bar's orientation); an unreadable URL gives an empty list, for good.
    TBTList<R<TBUIImage>> GetSkinPieces(TBString const& url);

protected:
    // One tick of the held press: a click at the press point.
    void OnRepeatTimeout(R<TBObject> const& source, TBEvent const& event, R<TBObject> const& argument);
    // Stores a position that user input produced and tells the listeners.
    void MoveTo(float position);
    float Clamp(float position) const;
    // For bars that draw their own parts: the rectangles that clicks, hover and drags go by.
    void SetPartRect(Part part, TBRect const& rect);

private:
    u32 m_orientation;
    float m_position;
    float m_content;
    float m_visible;
    TBRect m_parts[5];
    Part m_hovered;
    float m_dragStart;
    TBObjectDeleteHandler<TBTimerEvent> m_repeat;
    TBPoint2 m_pressPoint;
};
