#include "TBUIPItemBrowser.h"
#include "TBDragAndDropManager.h"
#include "TBError.h"
#include "TBEventRegister.h"
#include "TBUIPFloatingEditor.h"
#include "TBUIPScrollBar.h"
#include "TBWUIKeyboard.h"
#include "TBWUIWaitCursor.h"
#include "TBWUIWindow.h"
#include "TBXmlDom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t kEventMoveOver[] = u"TBUIPItemBrowser::MoveOver";
constexpr char16_t kEventSelection[] = u"TBUIPItemBrowser::Selection";
constexpr char16_t kEventActivation[] = u"TBUIPItemBrowser::Activation";
const TBEventRegister kRegisterMoveOver(u"TBUIPItemBrowser", u"MoveOver", TBEvent(kEventMoveOver));
const TBEventRegister kRegisterSelection(u"TBUIPItemBrowser", u"Selection", TBEvent(kEventSelection));
const TBEventRegister kRegisterActivation(u"TBUIPItemBrowser", u"Activation", TBEvent(kEventActivation));

constexpr char16_t kNoThumbnailImage[] = u"Icons/NoThumbnail.png";
constexpr char16_t const* kStyleName = TBUIPItemBrowser::StyleKeys::kStyleClass;

constexpr float kMinWidth = 448.0f;
constexpr float kMinHeight = 276.0f;
constexpr float kThumbnailWidth = 192.0f;
constexpr float kThumbnailHeight = 108.0f;
// The name column takes 200 and all the width the other columns leave.
constexpr float kNameColumnWidth = -200.0f;
// A column without a configured width.
constexpr float kDefaultColumnWidth = 50.0f;
// Added to the height of "X" for a details line.
constexpr float kLinePadding = 4.0f;
// Details rows.
constexpr float kDetailsCellWidth = 200.0f;
constexpr float kDetailsGap = 2.0f;
// Tiles.
constexpr float kTileWidth = 200.0f;
constexpr float kTileHeight = 64.0f;
constexpr float kCellGap = 4.0f;
// Thumbnail cells: the image plus a frame of 1, and a label line and a details line.
constexpr float kCellBorder = 2.0f;
constexpr float kTextLine = 20.0f;
// SetDisplaySize's room around each thumbnail.
constexpr float kDisplayExtra = 4.0f;
// The editor's height over the text's.
constexpr float kEditorPadding = 4.0f;
// Modifier bit that adds a click to the selection.
constexpr u32 kAddModifier = 2;
} // namespace

// ---- Construction

TBUIPItemBrowser::TBUIPItemBrowser(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPWidget(name, parent), m_labelsVisible(true), m_detailsVisible(false), m_borderVisible(true),
      m_addToSelection(false), m_headerVisible(true), m_viewMode(0), m_shiny(false),
      m_minSize(kMinWidth, kMinHeight), m_nameColumnTitle(u"Name"), m_scrollOffset(0.0f), m_allShown(true),
      m_hoveredRect(TBRect::Empty()), m_thumbnailSize(kThumbnailWidth, kThumbnailHeight), m_lineHeight(0.0f),
      m_scrollBarDrag(0), m_sortable(true), m_sortOrder(0), m_renameAllowed(false), m_paintStamp(1)
{
    (void)GetNoThumbnailImage();
    TBString const styleClass = GetStyleClass();
    _ReadStyleColors();
    m_shiny = GetStyleValue(styleClass, StyleKeys::kShiny) != u"false";
    m_lineHeight =
        std::floor(MeasureTextOrGlyphs(GetStyleFont(styleClass, StyleKeys::kFont), u"X").y + kLinePadding);
    (void)TBUIPItemBrowser::SetViewMode(kModeThumbnails);
    m_columnWidths.Set(TBString(), kNameColumnWidth);
}

TBUIPItemBrowser::~TBUIPItemBrowser()
{
    // The editor's window would stay on screen without its owner.
    if (!!m_renameEditor)
        m_renameEditor.Delete();
    if (!!m_scrollBar)
        m_scrollBar->Disconnect(m_scrollBarDrag);
    for (int i = 0; i < m_items.GetCount(); i++)
        delete m_items[i];
}

TBEvent TBUIPItemBrowser::EventMoveOver()
{
    return TBEvent(kEventMoveOver);
}

TBEvent TBUIPItemBrowser::EventSelection()
{
    return TBEvent(kEventSelection);
}

TBEvent TBUIPItemBrowser::EventActivation()
{
    return TBEvent(kEventActivation);
}

R<TBUIImage> TBUIPItemBrowser::GetNoThumbnailImage()
{
    // Loaded with the first browser and kept for the process.
    static TBUIImage* const image = []
    {
        TBUIImage* picture = new TBUIImage;
        // Without the picture a missing thumbnail shows its background only.
        TBError::ReentryProtection quiet;
        (void)picture->LoadResource(kNoThumbnailImage);
        return picture;
    }();
    return R<TBUIImage>(image);
}

void TBUIPItemBrowser::_ReadStyleColors()
{
    TBString const styleClass = GetStyleClass();
    m_prehighlightColor = GetStyleColor(styleClass, StyleKeys::kPrehighlightColor);
    m_highlightColor = GetStyleColor(styleClass, StyleKeys::kHighlightColor);
    m_thumbnailBackgroundColor = GetStyleColor(styleClass, StyleKeys::kThumbnailBackgroundColor);
    m_viewColor = GetStyleColor(styleClass, StyleKeys::kViewColor);
    m_viewTextColor = GetStyleColor(styleClass, StyleKeys::kViewTextColor);
    m_viewTextHighlightColor = GetStyleColor(styleClass, StyleKeys::kViewTextHighlightColor);
    m_viewTextPrehighlightColor = GetStyleColor(styleClass, StyleKeys::kViewTextPrehighlightColor);
}

// ---- Toolkit operations

TBVector2 TBUIPItemBrowser::GetMinSize()
{
    return m_minSize;
}

void TBUIPItemBrowser::SetVisible(bool visible)
{
    TBUIPWidget::SetVisible(visible);
    if (!!m_scrollBar)
        m_scrollBar->SetVisible(visible);
}

u32 TBUIPItemBrowser::Init(TBXmlDom const& element)
{
    if (TBUIPWidget::Init(element))
        return 1;
    TBString const styleClass = GetStyleClass();
    int found = 0;
    TBString const& mode = element.attributes.Get(u"ViewMode", found);
    if (found)
    {
        if (mode == u"Details")
            (void)SetViewMode(kModeDetails);
        else if (mode == u"Thumbnails")
            (void)SetViewMode(kModeThumbnails);
        else if (mode == u"Tiles")
            (void)SetViewMode(kModeTiles);
    }
    struct Flag
    {
        char16_t const* name;
        bool* flag;
    } const flags[] = {{u"LabelsVisible", &m_labelsVisible},
                       {u"DetailsVisible", &m_detailsVisible},
                       {u"BorderVisible", &m_borderVisible},
                       {u"RenameAllowed", &m_renameAllowed}};
    for (Flag const& f : flags)
    {
        TBString const& value = element.attributes.Get(f.name, found);
        if (found)
            *f.flag = value == u"true";
    }
    struct Color
    {
        char16_t const* attribute;
        char16_t const* style;
        TBUIColor* color;
    } const colors[] = {
        {u"color-highlight", StyleKeys::kHighlightColor, &m_highlightColor},
        {u"color-prehighlight", StyleKeys::kPrehighlightColor, &m_prehighlightColor},
        {u"color-thumbnail-background", StyleKeys::kThumbnailBackgroundColor, &m_thumbnailBackgroundColor}};
    for (Color const& c : colors)
    {
        TBString const& value = element.attributes.Get(c.attribute, found);
        if (!found)
            *c.color = GetStyleColor(styleClass, c.style);
        else if (c.color->FromString(value))
            return 1;
    }
    TBString const& thumbnail = element.attributes.Get(u"thumbnail-size", found);
    if (found)
    {
        if (thumbnail == u"S")
            SetThumbnailSize(TBVector2(kThumbnailWidth * 0.5f, kThumbnailHeight * 0.5f));
        else if (thumbnail == u"M")
            SetThumbnailSize(TBVector2(kThumbnailWidth * 0.75f, kThumbnailHeight * 0.75f));
        else if (thumbnail == u"L")
            SetThumbnailSize(TBVector2(kThumbnailWidth, kThumbnailHeight));
    }
    TBString const& display = element.attributes.Get(u"display-size", found);
    if (found)
    {
        TBTList<TBString> parts;
        display.Split(parts, u',');
        if (parts.GetCount() == 2)
            (void)SetDisplaySize(parts[0].ToInt(), parts[1].ToInt());
    }
    TBString const& shiny = element.attributes.Get(u"shiny", found);
    m_shiny = (found ? shiny : GetStyleValue(styleClass, StyleKeys::kShiny)) != u"false";
    m_viewColor = GetStyleColor(styleClass, StyleKeys::kViewColor);
    m_viewTextColor = GetStyleColor(styleClass, StyleKeys::kViewTextColor);
    m_viewTextHighlightColor = GetStyleColor(styleClass, StyleKeys::kViewTextHighlightColor);
    m_viewTextPrehighlightColor = GetStyleColor(styleClass, StyleKeys::kViewTextPrehighlightColor);
    return 0;
}

void TBUIPItemBrowser::OnRectChanged()
{
    UpdateScroll();
    TBUIPWidget::OnRectChanged();
}

TBString TBUIPItemBrowser::GetStyleName()
{
    return TBString(kStyleName);
}

// ---- Configuration

u32 TBUIPItemBrowser::SetViewMode(int mode)
{
    if (mode == m_viewMode)
        return 0;
    m_viewMode = mode;
    if (mode == kModeDetails)
        SetGeometry(TBVector2(kDetailsCellWidth, m_lineHeight), TBVector2(kDetailsGap, kDetailsGap));
    else if (mode == kModeTiles)
        SetGeometry(TBVector2(kTileWidth, kTileHeight), TBVector2(kCellGap, kCellGap));
    else if (mode == kModeThumbnails)
        SetGeometry(TBVector2(m_thumbnailSize.x + kCellBorder,
                              m_thumbnailSize.y + (m_labelsVisible ? kTextLine : kCellBorder) +
                                  (m_detailsVisible ? kTextLine : 0.0f)),
                    TBVector2(kCellGap, kCellGap));
    Refresh(true);
    return 0;
}

void TBUIPItemBrowser::SetGeometry(TBVector2 const& cell, TBVector2 const& gap)
{
    m_cellSize = cell;
    m_gap = gap;
}

void TBUIPItemBrowser::SetThumbnailSize(TBVector2 const& size)
{
    if (size == m_thumbnailSize)
        return;
    m_thumbnailSize = size;
    int const mode = m_viewMode;
    m_viewMode = 0;
    (void)SetViewMode(mode);
}

u32 TBUIPItemBrowser::SetDisplaySize(int columns, int rows)
{
    TBVector2 size;
    if (m_viewMode == kModeThumbnails)
        size = TBVector2(float(columns) * (m_thumbnailSize.x + m_gap.x + kDisplayExtra) + m_gap.x,
                         float(rows) *
                                 (m_thumbnailSize.y + m_gap.y + (m_labelsVisible ? kTextLine : kCellBorder)) +
                             m_gap.y);
    else
        size = TBVector2(float(columns), float(rows) * (m_lineHeight + m_gap.y) + m_gap.y);
    if (size != m_minSize)
    {
        m_minSize = size;
        InvalidateLayout();
    }
    return 0;
}

u32 TBUIPItemBrowser::SetColumnWidth(TBString const& column, float width)
{
    m_columnWidths.Set(column, width);
    RequestRedraw();
    return 0;
}

u32 TBUIPItemBrowser::SetSortable(bool sortable)
{
    m_sortable = sortable;
    return 0;
}

void TBUIPItemBrowser::SetHeaderVisible(bool visible)
{
    if (visible == m_headerVisible)
        return;
    m_headerVisible = visible;
    InvalidateLayout();
    RequestRedraw();
}

u32 TBUIPItemBrowser::SetScrollBar(R<TBUIPScrollBar> const& scrollBar)
{
    TBUIPScrollBar::Attach(m_scrollBar, m_scrollBarDrag, scrollBar, this,
                           &TBUIPItemBrowser::_OnScrollBarDrag);
    UpdateScroll();
    return 0;
}

void TBUIPItemBrowser::_OnScrollBarDrag(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!m_scrollBar)
        return;
    m_scrollOffset = m_scrollBar->GetPosition();
    RequestRedraw();
}

u32 TBUIPItemBrowser::Select(TBString const& url)
{
    Refresh(false);
    m_selection.RemoveAll();
    for (int i = 0; i < m_shownItems.GetCount(); i++)
        if (m_shownItems[i] == url)
        {
            m_selection.Insert(url);
            ScrollTo(i);
            RequestRedraw();
            break;
        }
    return 0;
}

TBString TBUIPItemBrowser::GetSelectedItem() const
{
    return m_selection.GetCount() == 1 ? m_selection.GetKey(0) : TBString();
}

void TBUIPItemBrowser::_SelectOnly(TBString const& url)
{
    m_selection.RemoveAll();
    m_selection.Insert(url);
}

namespace
{
void SetColor(TBUIPItemBrowser& browser, TBUIColor& field, TBUIColor const& color)
{
    if (field == color)
        return;
    field = color;
    browser.RequestRedraw();
}
} // namespace

void TBUIPItemBrowser::SetHighlightColor(TBUIColor const& color)
{
    SetColor(*this, m_highlightColor, color);
}

void TBUIPItemBrowser::SetThumbnailBackgroundColor(TBUIColor const& color)
{
    SetColor(*this, m_thumbnailBackgroundColor, color);
}

void TBUIPItemBrowser::SetPrehighlightColor(TBUIColor const& color)
{
    SetColor(*this, m_prehighlightColor, color);
}

void TBUIPItemBrowser::SetViewColor(TBUIColor const& color)
{
    SetColor(*this, m_viewColor, color);
}

void TBUIPItemBrowser::SetViewTextColor(TBUIColor const& color)
{
    SetColor(*this, m_viewTextColor, color);
}

void TBUIPItemBrowser::SetViewTextPrehighlightColor(TBUIColor const& color)
{
    SetColor(*this, m_viewTextPrehighlightColor, color);
}

void TBUIPItemBrowser::SetViewTextHighlightColor(TBUIColor const& color)
{
    SetColor(*this, m_viewTextHighlightColor, color);
}

// ---- Geometry

int TBUIPItemBrowser::_GetColumnCount() const
{
    float const width = GetRect().GetWidth();
    float const columns = std::floor((width - m_gap.x) / (m_cellSize.x + m_gap.x));
    return columns >= 1.0f ? int(std::min(columns, float(INT32_MAX / 2))) : 1;
}

void TBUIPItemBrowser::UpdateScroll()
{
    float const height = GetRect().GetHeight();
    float const count = float(m_shownItems.GetCount());
    float content = 0.0f;
    float visible = 0.0f;
    if (m_viewMode == kModeDetails)
    {
        content = count * (m_cellSize.y + m_gap.y);
        visible = height - 2.0f * m_gap.y - (m_headerVisible ? m_lineHeight : 0.0f);
    }
    else if (m_viewMode == kModeThumbnails)
    {
        float const rows = std::ceil(count / float(_GetColumnCount()));
        content = rows * (m_cellSize.y + m_gap.y) + m_gap.y;
        visible = height;
    }
    else
        return;
    if (!!m_scrollBar)
        m_scrollBar->SetRange(content, visible);
    float offset = m_scrollOffset;
    if (offset + visible > content)
        offset = content - visible;
    offset = std::max(0.0f, offset);
    if (offset != m_scrollOffset)
    {
        m_scrollOffset = offset;
        RequestRedraw();
    }
    if (!!m_scrollBar)
        m_scrollBar->SetPosition(m_scrollOffset);
}

void TBUIPItemBrowser::ScrollTo(int index)
{
    TBRect const& rect = GetRect();
    if (!rect)
        return;
    int row = 0;
    if (m_viewMode == kModeDetails)
        row = index;
    else if (m_viewMode == kModeThumbnails)
        row = index / _GetColumnCount();
    float const y = float(row) * (m_cellSize.y + m_gap.y);
    if (m_scrollOffset > y || y - m_scrollOffset > rect.GetHeight() - m_cellSize.y - m_gap.y)
        m_scrollOffset = y;
    UpdateScroll();
}

void TBUIPItemBrowser::ComputeColumns()
{
    TBTList<TBString> columns;
    columns.Add(TBString());
    if (!!m_itemView)
        (void)m_itemView->GetColumns(columns);
    float fixed = 0.0f;
    int flexible = 0;
    for (int i = 0; i < columns.GetCount(); i++)
    {
        float const width = m_columnWidths.Get(columns[i]);
        if (width > 0.0f)
            fixed += width;
        else if (width < 0.0f)
        {
            fixed += -width;
            flexible++;
        }
    }
    float const spare = flexible > 0 ? std::max(0.0f, GetRect().GetWidth() - fixed) : 0.0f;
    float const share = flexible > 0 ? spare / float(flexible) : 0.0f;
    m_actualWidths.RemoveAll();
    for (int i = 0; i < columns.GetCount(); i++)
    {
        float const width = m_columnWidths.Get(columns[i]);
        m_actualWidths.Set(columns[i],
                           width > 0.0f ? width : (width < 0.0f ? share - width : kDefaultColumnWidth));
    }
}

// ---- Pointer input

TBUIPItemBrowser::PickInfo TBUIPItemBrowser::Pick(TBPoint2 const& point)
{
    PickInfo pick;
    if (m_viewMode == kModeDetails && m_headerVisible && point.y < m_lineHeight)
    {
        TBTList<TBString> columns;
        columns.Add(TBString());
        if (!!m_itemView)
            (void)m_itemView->GetColumns(columns);
        float x = point.x;
        for (int i = 0; i < columns.GetCount(); i++)
        {
            float const width = m_actualWidths.Get(columns[i]);
            if (width > x)
            {
                pick.kind = PickInfo::kKindHeader;
                pick.column = columns[i];
                return pick;
            }
            x -= width;
        }
    }
    for (int p = 0; p < m_painted.GetCount(); p++)
    {
        int const index = m_painted[p];
        Item const* item = _GetShownItem(index);
        if (item && item->paintStamp == m_paintStamp && item->rect.Contains(point))
        {
            pick.kind = PickInfo::kKindItem;
            pick.index = index;
            return pick;
        }
    }
    return pick;
}

TBString TBUIPItemBrowser::GetDescription(TBPoint2 const& point)
{
    PickInfo const pick = Pick(point);
    if (pick.kind != PickInfo::kKindItem || !m_itemView)
        return TBString();
    return m_itemView->GetHint(m_shownItems[pick.index]);
}

void TBUIPItemBrowser::OnLeave()
{
    if (!m_hoveredItem.IsEmpty() || !!m_hoveredRect)
    {
        m_hoveredItem = TBString();
        m_hoveredRect = TBRect::Empty();
        RequestRedraw();
    }
    SetCursor(CursorArrow);
    TBUIPWidget::OnLeave();
}

void TBUIPItemBrowser::OnMoveOver(TBPoint2 const& point)
{
    PickInfo const pick = Pick(point);
    TBString url;
    TBRect rect = TBRect::Empty();
    if (pick.kind == PickInfo::kKindItem)
    {
        url = m_shownItems[pick.index];
        rect = _GetShownItem(pick.index)->rect;
    }
    bool changed = false;
    if (url != m_hoveredItem)
    {
        m_hoveredItem = url;
        SetCursor(url.IsEmpty() ? CursorArrow : CursorPointingHand);
        changed = true;
    }
    else if (url.IsEmpty() && rect != m_hoveredRect)
    {
        SetCursor(pick.kind == PickInfo::kKindItem ? CursorPointingHand : CursorArrow);
        changed = true;
    }
    if (rect != m_hoveredRect)
        m_hoveredRect = rect;
    if (changed)
    {
        RequestRedraw();
        Fire(EventMoveOver(), R<TBObject>());
    }
}

void TBUIPItemBrowser::OnWheel(TBPoint2 const& point, float delta)
{
    if (!!m_scrollBar)
        m_scrollBar->OnWheel(point, delta);
}

void TBUIPItemBrowser::OnClick(TBPoint2 const& point)
{
    R<TBUIPItemBrowser> self(this);
    TBUIPWidget::OnClick(point);
    if (!self)
        return;
    PickInfo const pick = Pick(point);
    if (pick.kind == PickInfo::kKindHeader)
    {
        if (!m_sortable)
            return;
        if (pick.column == m_sortColumn)
            m_sortOrder = m_sortOrder == 0 ? 1 : 0;
        else
        {
            m_sortColumn = pick.column;
            m_sortOrder = 0;
        }
        Refresh(true);
        return;
    }
    if (pick.kind != PickInfo::kKindItem)
        return;
    TBString const url = m_shownItems[pick.index];
    if (m_addToSelection && (TBWUIKeyboard::GetModifiers() & kAddModifier) != 0)
        m_selection.Insert(url);
    else
        _SelectOnly(url);
    TBWUIBeginWaitCursor();
    RequestRedraw();
    Fire(EventSelection(), R<TBObject>());
    TBWUIEndWaitCursor();
}

void TBUIPItemBrowser::OnRightClick(TBPoint2 const& point)
{
    R<TBUIPItemBrowser> self(this);
    PickInfo const pick = Pick(point);
    if (pick.kind == PickInfo::kKindItem && !m_selection.Contains(m_shownItems[pick.index]))
    {
        OnClick(point);
        if (!self)
            return;
    }
    TBUIPWidget::OnRightClick(point);
}

void TBUIPItemBrowser::OnDoubleClick(TBPoint2 const& point)
{
    TBWUIBeginWaitCursor();
    PickInfo const pick = Pick(point);
    if (pick.kind == PickInfo::kKindItem)
    {
        _SelectOnly(m_shownItems[pick.index]);
        RequestRedraw();
        Fire(EventActivation(), R<TBObject>());
    }
    TBWUIEndWaitCursor();
}

void TBUIPItemBrowser::OnSlowDoubleClick(TBPoint2 const& point)
{
    if (!m_renameAllowed)
        return;
    PickInfo const pick = Pick(point);
    if (pick.kind != PickInfo::kKindItem)
        return;
    Item const& item = *_GetShownItem(pick.index);
    TBString const styleClass = GetStyleClass();
    TBUIFont const font = GetStyleFont(styleClass, StyleKeys::kFont);
    TBVector2 const text = MeasureTextOrGlyphs(font, item.name);
    TBVector2 const size(item.rect.GetWidth(), text.y + kEditorPadding);
    _SelectOnly(item.url);
    TBRect const& own = GetRect();
    TBRect const moved(item.rect.left + own.left, item.rect.top + own.top, item.rect.right + own.left,
                       item.rect.bottom + own.top);
    TBString const name = item.name;
    // Never two editors: a second slow click replaces the first without committing it.
    if (!!m_renameEditor)
        m_renameEditor.Delete();
    TBUIPFloatingEditor* editor = new TBUIPFloatingEditor(
        moved.Align(size, TBAlignBottom), 1, font, m_viewColor,
        GetStyleColor(styleClass, StyleKeys::kViewTextColor), GetParent(), R<TBWUIWidget>(this), 1, false, 0);
    m_renameEditor = editor;
    editor->SetText(name);
    editor->Connect(R<TBObject>(this), TBUIPFloatingEditor::EventLosedFocus(),
                    &TBUIPItemBrowser::_OnRenameEnd, R<TBObject>());
}

TBUIPFloatingEditor* TBUIPItemBrowser::GetRenameEditor() const
{
    return m_renameEditor.Get();
}

void TBUIPItemBrowser::_OnRenameEnd(R<TBObject> const& source, TBEvent const&, R<TBObject> const&)
{
    if (!m_renameEditor || source.GetObject() != m_renameEditor.Get())
        return;
    TBString const text = m_renameEditor->GetText();
    // Deleting the editor inside its LosedFocus is allowed; it fires no other.
    m_renameEditor.Delete();
    if (m_selection.GetCount() != 1)
        return;
    TBString const url = m_selection.GetKey(0);
    Item const* item = GetItem(url);
    if (!item || item->name == text || !m_itemView)
        return;
    R<TBUIPItemBrowser> self(this);
    int const refused = m_itemView->Rename(url, text);
    if (!self)
        return;
    if (refused)
    {
        TBError::ReportCurrent();
        return;
    }
    int found = 0;
    i32 const slot = m_itemSlots.Get(url, found);
    if (found)
        m_items[slot]->name = text;
    RequestRedraw();
}

void TBUIPItemBrowser::OnDragStart(TBPoint2 const& point)
{
    PickInfo const pick = Pick(point);
    TBDragAndDropManager& manager = TBDragAndDropManager::GetInstance();
    if (pick.kind != PickInfo::kKindItem)
    {
        (void)manager.EndDrag();
        return;
    }
    TBString const url = m_shownItems[pick.index];
    bool const changed = GetSelectedItem() != url || m_selection.GetCount() != 1;
    if (changed)
        _SelectOnly(url);
    RequestRedraw();
    R<TBUIPItemBrowser> self(this);
    (void)manager.StartDrag(url, R<TBWUIWidget>(this));
    if (changed && !!self)
        Fire(EventSelection(), R<TBObject>());
}

void TBUIPItemBrowser::OnDragEnd(TBPoint2 const&, TBVector2 const&)
{
    (void)TBDragAndDropManager::GetInstance().EndDrag();
}
