// A breadcrumb bar for a repository location: the current path below a root, shown as "All"
// and one label per path component with a separator picture between them. The level under the
// pointer is highlighted; a click on a level's label makes its location the current path.
// Levels and their rectangles come from the last paint.
#pragma once

#include "TBTList.h"
#include "TBTRelocatable.h"
#include "TBUIPControl.h"

class TBUIImage;

// One level of the bar as the last paint laid it out.
struct TBUIPAddressBarLevel
{
    TBUIPAddressBarLevel() : labelRect(TBRect::Empty()), separatorRect(TBRect::Empty()) {}

    TBRect labelRect;
    TBRect separatorRect;
    // The text shown, and the location it stands for.
    TBString name;
    TBString path;
};
TB_RELOCATABLE(TBUIPAddressBarLevel);

class TBUIPAddressBar : public TBUIPControl
{
    TB_CLASS(TBUIPAddressBar, TBUIPControl)
public:
    typedef TBUIPAddressBarLevel Level;

    // Hit parts of a level.
    enum : u32
    {
        PartNone = 0,
        PartLabel = 1,
        PartSeparator = 2,
    };

    // What the bar reads under its style class.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kBorderColor[] = u"border-color";
        static constexpr TBUIPStyleKey kTable[] = {
            {u"", kBorderColor, TBUIPStyleKey::Kind::Color, true},
        };
    };

    // Root "tbcm://doc/name", no current path.
    TBUIPAddressBar(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPAddressBar() override;

    // "XXXX" in the default font, 8 higher.
    TBVector2 GetMinSize() override;
    using TBUIPControl::GetMinSize;
    // "addressbar".
    TBString GetStyleName() override;
    // Drops the highlight; the control's own leave is not run.
    void OnLeave() override;
    void OnMoveOver(TBPoint2 const& point) override;
    // A level's label: it becomes the current path, then SelectionChanged.
    void OnClick(TBPoint2 const& point) override;
    void Paint(TBUIPainter& painter) override;

    static TBEvent EventSelectionChanged();

    TBString const& GetRoot() const { return m_root; }
    TBString const& GetCurrent() const { return m_current; }
    // Both redraw on a change; no event.
    void SetRoot(TBString const& root);
    void SetCurrent(TBString const& current);
    // The components of the current path below the root, outermost first; none when the path
    // is not below the root.
    TBTList<TBString> SplitPath() const;
    TBTList<Level> const& GetLevels() const { return m_levels; }
    // The level and part at a point of the last paint; index -1 for none.
    void HitLevel(TBPoint2 const& point, i32& index, u32& part) const;
    i32 GetHoveredLevel() const { return m_hoveredLevel; }
    u32 GetHoveredPart() const { return m_hoveredPart; }

    // The shared separator picture ("Icons/MoreH.png"); empty when it did not load.
    static R<TBUIImage> GetSeparatorImage();

private:
    TBString m_root;
    TBString m_current;
    TBTList<Level> m_levels;
    i32 m_hoveredLevel;
    u32 m_hoveredPart;
};
