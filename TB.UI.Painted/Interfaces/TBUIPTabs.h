// The painted tab strip: one tab per key listed in the layout, drawn from a look file that gives
// the first tab, the last tab and all others their colours, fonts and pictures per state
// (active, inactive, under the pointer), their margins, insets, stretch borders and text
// alignment. Horizontal or vertical (titles then read upwards). A click on another tab makes it
// the active one, plays the click sound and posts "TabChanged".
#pragma once

#include "TBRect.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBUIColor.h"
#include "TBUIFont.h"
#include "TBUIPControl.h"

class TBXmlDom;

class TBUIPTabs : public TBUIPControl
{
    TB_CLASS(TBUIPTabs, TBUIPControl)
public:
    enum : i32
    {
        Horizontal = 0,
        Vertical = 1,
    };

    struct Look
    {
        // The look of one tab position. The rectangles are four sides (left, top, right,
        // bottom); a side list the look file does not give keeps the empty-rectangle numbers
        // (1, 1, -1, -1), which count as they are in every size.
        struct TabLook
        {
            TabLook();
            TBUIColor colorActive;
            TBUIColor colorInactive;
            TBUIColor colorOver;
            TBUIFont fontActive;
            TBUIFont fontInactive;
            TBUIFont fontOver;
            TBString imageInactive;
            TBString imageActive;
            TBString imageOver;
            TBRect margins;
            TBRect insets;
            TBRect stretch;
            // TBRect alignment bits of the title; 0 centres.
            u8 align;

            // (length, thickness) of a tab around a title of that size: the margins less the
            // insets added.
            TBVector2 GetTabSize(TBVector2 const& text) const;
        };
        TabLook normal;
        TabLook first;
        TabLook last;

        // The first record for tab 0 (also when it is the only one), the last for the last
        // tab, the normal one between.
        TabLook const& ForTab(i32 index, i32 count) const;
    };

    // Where the last layout put a tab, in horizontal coordinates.
    struct Tab
    {
        TBRect rect;
        TBRect textRect;
        i32 index;
    };

    TBUIPTabs(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPTabs() override;

    static TBEvent EventTabChanged();

    // ---- Look files
    // Applies the records of a look document ("first", "last", "normal"; other elements are
    // skipped, a later element overrides an earlier one). The align attribute is read only when
    // asked. A style that does not parse stops with 1 (its record raised), the records read
    // before it kept.
    [[nodiscard]] static u32 ApplyLook(TBXmlDom const& root, Look& look, bool readAlign);
    // The process-wide tab picture of a path, loaded once: "tbcm://" paths from their stream,
    // others as application resources. A picture that does not load stays an empty image.
    static R<TBUIImage> GetTabImage(TBString const& path);
    // Draws the tab picture of a path into a rectangle: the stretch's left and right columns
    // kept, the middle stretched, the height scaled. False, with nothing drawn, when the path
    // gives no pixels.
    static bool DrawTabImage(TBUIPainter& painter, TBString const& path, TBRect const& rect,
                             TBRect const& stretch);
    // Loads the look file when its path changed since the last load. A file that does not open
    // or parse fails with its record, keeps the records as they were and still counts as
    // loaded until the path changes.
    [[nodiscard]] u32 LoadLook();

    // ---- Widget operations
    // The tabs laid end to end: (lengths, thickness) across a horizontal strip, turned for a
    // vertical one.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "Orientation" ("Horizontal" or "Vertical", else "SetOrientation.Invalid"), "look" and the
    // "Tab" child elements (one key each) after the control's attributes.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    // The pointing hand while over the strip.
    void OnEnter() override;
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    // Another tab than the active one: it becomes active, the click sound plays and
    // "TabChanged" is posted once. The active tab and empty space do nothing.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;
    // A disabled strip is not hit.
    bool HitTest(TBPoint2 const& point) override;
    TBString GetDumpText() override;

    // ---- Tabs
    void SetOrientation(i32 orientation);
    i32 GetOrientation() const { return m_orientation; }
    // Takes effect at the next measure or paint.
    void SetLookPath(TBString const& path);
    TBString const& GetLookPath() const { return m_lookPath; }
    Look const& GetLook() const { return m_look; }
    void AddTab(TBString const& key);
    TBTList<TBString> const& GetTabKeys() const { return m_tabKeys; }
    // Makes a tab active without sound or event (the empty key: none).
    void SetActiveKey(TBString const& key);
    TBString const& GetActiveKey() const { return m_activeKey; }
    TBString const& GetOverKey() const { return m_overKey; }
    // The key of the tab at a widget-local point; empty over no tab.
    TBString TabAt(TBPoint2 const& point);
    // The translated "<key>/Title", else the key; kept once asked.
    TBString GetTitle(TBString const& key);
    // The layout of the last measure, hit test or paint, by key.
    TBTDictionary<TBString, Tab> const& GetLayout() const { return m_layout; }

private:
    // A tab's (length, thickness), the same in every state: the strip's size and the layout
    // both go by it.
    TBVector2 _TabSize(i32 index, i32 count);
    TBString const& _StateImage(Look::TabLook const& record, TBString const& key) const;
    // The strip's size in horizontal coordinates.
    TBVector2 _StripSize();
    void _Layout();

    TBString m_lookPath;
    TBString m_loadedLookPath;
    i32 m_orientation;
    Look m_look;
    TBTList<TBString> m_tabKeys;
    TBTDictionary<TBString, Tab> m_layout;
    TBTDictionary<TBString, TBString> m_titles;
    TBString m_overKey;
    TBString m_activeKey;
};
