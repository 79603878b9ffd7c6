#include "TBUIPItemView.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBStreamAccess.h"
#include "TBUIPWidget.h"
#include "TBUIThumbnailLoader.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace
{
constexpr char16_t kNoIconImage[] = u"Icons/NoIcon.png";

// A name where it stands: in its URL, or in the buffer of the names a subclass gave.
struct NameSpan
{
    char16_t const* chars;
    int length;
};

// The base display name: the units after the last separator, cut before the last '.' after it.
// Dropping the "tbcm://doc/name/" prefix first changes nothing, since it ends with a separator.
// The end is found first, a few units a step, and the name from there backwards: a sort reads
// every URL, and one test per unit on the way to the end takes half the time of four.
NameSpan BaseName(TBString const& url)
{
    char16_t const* const chars = url.GetChars();
    if (!chars)
        return NameSpan{chars, 0};
    char16_t const* end = chars;
    while (end[0] && end[1] && end[2] && end[3])
        end += 4;
    while (*end)
        end++;
    char16_t const* start = end;
    char16_t const* dot = nullptr;
    while (start > chars && start[-1] != u'/' && start[-1] != u'\\')
    {
        start--;
        if (!dot && *start == u'.')
            dot = start;
    }
    return NameSpan{start, int((dot ? dot : end) - start)};
}

// TBString::Compare's order: code units, a name before the longer ones it begins. Adjacent
// names of a listing share most of their units: those are passed over four at a time.
int CompareNames(NameSpan const& a, NameSpan const& b)
{
    int const common = std::min(a.length, b.length);
    int i = 0;
    for (; i + 4 <= common; i += 4)
    {
        u64 x;
        u64 y;
        memcpy(&x, a.chars + i, sizeof x);
        memcpy(&y, b.chars + i, sizeof y);
        if (x != y)
            break;
    }
    for (; i < common; i++)
        if (a.chars[i] != b.chars[i])
            return a.chars[i] < b.chars[i] ? -1 : 1;
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// A name with the place of its URL in the list being sorted.
struct NamedIndex
{
    NameSpan name;
    int index;
};

int CompareNamedIndices(NamedIndex const& a, NamedIndex const& b, int const&)
{
    return CompareNames(a.name, b.name);
}
} // namespace

TB_RELOCATABLE(NamedIndex);

TBUIPItemView::TBUIPItemView(R<TBUIPWidget> const& widget) : m_widget(widget)
{
    if (!!m_widget)
        m_widget->Connect(R<TBObject>(this), TBUIThumbnailLoader::GetThumbnailLoadedEvent(),
                          &TBUIPItemView::_OnThumbnailLoaded, R<TBObject>());
}

TBUIPItemView::~TBUIPItemView() = default;

R<TBUIImage> TBUIPItemView::GetDefaultIcon()
{
    // Loaded with the first request and kept for the process, shared by every view.
    static TBUIImage* const image = []
    {
        TBUIImage* icon = new TBUIImage;
        // Without the picture items simply show no icon.
        TBError::ReentryProtection quiet;
        (void)icon->LoadResource(kNoIconImage);
        return icon;
    }();
    return R<TBUIImage>(image);
}

TBString TBUIPItemView::GetName(TBString const& url) const
{
    NameSpan const name = BaseName(url);
    return TBString(name.chars, name.length);
}

TBString TBUIPItemView::GetDetails(TBString const&) const
{
    return TBString();
}

TBString TBUIPItemView::GetHint(TBString const& url) const
{
    TBString canonical = url;
    // A URL without a canonical form is its own hint; the failure is no error of the view.
    TBError::ReentryProtection quiet;
    if (TBStreamAccess::GetCanonicalURL(canonical))
        return url;
    return canonical;
}

TBString TBUIPItemView::GetFileType(TBString const& url) const
{
    TBString path = url;
    int const query = path.ReverseFind(u'?');
    if (query >= 0)
        path = path.Mid(0, query);
    return TBFilePath(path).GetExtension();
}

int TBUIPItemView::GetColumns(TBTList<TBString>&)
{
    return 0;
}

R<TBUIImage> TBUIPItemView::GetIcon(TBString const&)
{
    return GetDefaultIcon();
}

int TBUIPItemView::GetThumbnail(TBString const& url, TBVector2 const& size, R<TBUIImage>& image, int& state)
{
    R<TBObject> requester;
    if (!!m_widget)
        requester = R<TBObject>(m_widget.Get());
    // The loader always answers 0: its state output says what happened.
    (void)TBUIThumbnailLoader::GetInstance()->GetThumbnail(requester, url, GetFileType(url), size, image,
                                                           state);
    return 0;
}

int TBUIPItemView::Update()
{
    return 0;
}

TBString TBUIPItemView::GetColumnText(TBString const&, TBString const&)
{
    return TBString();
}

int TBUIPItemView::Rename(TBString const& url, TBString const& name)
{
    // Accepting would show a name that nothing applied.
    TBError::Set(__FILE__, __LINE__, "Rename.NotSupported") << url << name;
    return 1;
}

int TBUIPItemView::Sort(TBString const&, int, TBTList<TBString>& urls)
{
    // A long listing's first paint waits for this: no string is made per item. This view's own
    // names are read where they stand in the URLs; a subclass may name its items otherwise, so
    // its names are asked once each and their units kept in one buffer. The list's quick sort
    // leaves an ordered list as it is, after a quadratic number of comparisons (its pivot is the
    // last element): folder listings come ordered, so that is checked first.
    int const count = urls.GetCount();
    bool const baseNames = typeid(*this) == typeid(TBUIPItemView);
    if (baseNames && IsSorted(urls))
        return 0;
    TBTList<NamedIndex> names;
    names.Reserve(count);
    std::vector<char16_t> units;
    if (baseNames)
    {
        for (int i = 0; i < count; i++)
            names.Add(NamedIndex{BaseName(urls[i]), i});
    }
    else
    {
        // Offsets while the buffer grows; the places once it is complete.
        for (int i = 0; i < count; i++)
        {
            TBString const name = GetName(urls[i]);
            int const length = name.GetLength();
            names.Add(NamedIndex{NameSpan{nullptr, length}, int(units.size())});
            units.insert(units.end(), name.GetChars(), name.GetChars() + length);
        }
        for (int i = 0; i < count; i++)
        {
            names[i].name.chars = units.data() + names[i].index;
            names[i].index = i;
        }
        int i = 1;
        while (i < count && CompareNames(names[i - 1].name, names[i].name) <= 0)
            i++;
        if (i >= count)
            return 0;
    }
    // The same quick sort over the names gives the order it gave over the strings, equal names
    // included; the URLs then move into it along the cycles of the permutation.
    names.QuickSort(CompareNamedIndices, 0);
    for (int start = 0; start < count; start++)
    {
        if (names[start].index < 0 || names[start].index == start)
            continue;
        TBString held = std::move(urls[start]);
        int to = start;
        while (names[to].index != start)
        {
            int const from = names[to].index;
            urls[to] = std::move(urls[from]);
            names[to].index = -1;
            to = from;
        }
        urls[to] = std::move(held);
        names[to].index = -1;
    }
    return 0;
}

bool TBUIPItemView::IsSorted(TBTList<TBString> const& urls) const
{
    if (typeid(*this) != typeid(TBUIPItemView))
        return false;
    int const count = urls.GetCount();
    if (count == 0)
        return true;
    NameSpan previous = BaseName(urls[0]);
    for (int i = 1; i < count; i++)
    {
        NameSpan const name = BaseName(urls[i]);
        if (CompareNames(previous, name) > 0)
            return false;
        previous = name;
    }
    return true;
}

bool TBUIPItemView::GetFolders(TBString const& url, TBTList<TBString>& folders)
{
    return TBStreamAccess::GetFolders(url, folders) != 0;
}

bool TBUIPItemView::IsLeafShown(TBString const&)
{
    return true;
}

int TBUIPItemView::GetColumnAlignment(TBString const&)
{
    return kAlignLeft;
}

void TBUIPItemView::_OnThumbnailLoaded(R<TBObject> const&, TBEvent const&, R<TBObject> const&)
{
    if (!!m_widget)
        m_widget->RequestRedraw();
}
