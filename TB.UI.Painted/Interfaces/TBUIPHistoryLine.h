// A horizontal time line between two times on which a history model places marks: a knob
// picture at each mark's time; the pointer highlights the nearest mark and shows its label, a
// click selects the nearest mark and fires Click.
#pragma once

#include "TBTList.h"
#include "TBTime.h"
#include "TBUIPControl.h"

class TBUIPHistoryModel;

// One mark: TBUIPHistoryLine::Time.
struct TBUIPHistoryLineTime
{
    TBTime time;
    TBString label;
};
TB_RELOCATABLE(TBUIPHistoryLineTime);

class TBUIPHistoryLine : public TBUIPControl
{
    TB_CLASS(TBUIPHistoryLine, TBUIPControl)
public:
    typedef TBUIPHistoryLineTime Time;

    // The knob pictures of ordinary, selected and hovered marks.
    static constexpr char16_t kMarkPicture[] = u"Icons/SliderDisabledH.png";
    static constexpr char16_t kSelectedPicture[] = u"Icons/SliderH.png";
    static constexpr char16_t kHoveredPicture[] = u"Icons/SliderFocusH.png";

    // Loads the three knob pictures that all lines share.
    TBUIPHistoryLine(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPHistoryLine() override;

    // 50 x 48.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // After the control's attributes: "Range.Min" and "Range.Max" as stored times (TBTime's
    // text form); a malformed one leaves the time parser's record without failing. A range end
    // given refreshes the marks.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    // Selects the nearest mark; Click when the selection changes.
    void OnClick(TBPoint2 const& point) override;
    // Posted, skipping one already queued.
    void OnDrag(TBPoint2 const& start, TBVector2 const& delta) override;
    void OnDragEnd(TBPoint2 const& start, TBVector2 const& delta) override;
    void Paint(TBUIPainter& painter) override;

    // The marks again from the model for the range; 1 with the model's record when it fails
    // (no marks then).
    [[nodiscard]] u32 Refresh();
    // Observed, not owned; refreshes the marks.
    [[nodiscard]] u32 SetModel(R<TBUIPHistoryModel> const& model);
    // A null end is now, read at each use.
    void SetRange(TBTime const& min, TBTime const& max);

    // The widget-local x of a time: the range spread over the width; 0 for a range of no length.
    float XForTime(TBTime const& time);
    // The time of the mark nearest to the point's x (the first of equally near ones), when
    // nearer than the widget's width; null otherwise.
    TBTime NearestMark(TBPoint2 const& point);

    TBTList<Time> const& GetMarks() const { return m_marks; }
    TBTime const& GetRangeMin() const { return m_rangeMin; }
    TBTime const& GetRangeMax() const { return m_rangeMax; }
    TBTime const& GetHoverTime() const { return m_hoverTime; }
    TBTime const& GetSelectedTime() const { return m_selectedTime; }

private:
    // The picture centred at (x, middle) and its label box above it, both moved inward where
    // they would leave the line; the label in the colour when one is given.
    void _PaintMark(TBUIPainter& painter, Time const& mark, R<TBUIImage> const& picture, float middle,
                    TBUIColor const& box, TBUIColor const* text);

    float m_height;
    TBTime m_rangeMin;
    TBTime m_rangeMax;
    TBTime m_hoverTime;
    TBTime m_selectedTime;
    TBTList<Time> m_marks;
    R<TBUIPHistoryModel> m_model;
};
