// The stand-in module of the foundation's registry tests: widget, layout and command classes
// under the names of the toolkit's real ones, whose class records tell a test which creator
// ran, in the order of a program's tables. The programs that link the toolkit list its real
// modules instead.
#include "TBClassRegistries.h"
#include "TBTestClassModules.h"
#include "TBTestWidgets.h"

namespace
{

// One stand-in class per registered widget, layout and command: its class record
// tells a test which creator ran.
#define TB_TEST_CLASS(Class, Base)                                                                           \
    class Class : public Base                                                                                \
    {                                                                                                        \
        TB_CLASS(Class, Base)                                                                                \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    };

// The widget table in its order; P marks the popup, whose creator differs.
// clang-format off
#define TB_TEST_WIDGETS(X, P)                                                                                \
    X(TBWUIFloatingWindow)                                                                                   \
    P(TBWUIPopup)                                                                                            \
    X(TBWUIMediaPlayer)                                                                                      \
    X(TBUIPIconCmd)                                                                                          \
    X(TBUIPButton)                                                                                           \
    X(TBUIPButtonNavigator)                                                                                  \
    X(TBUIPCanvasImage)                                                                                      \
    X(TBUIPCheckBox)                                                                                         \
    X(TBUIPColorHueSat)                                                                                      \
    X(TBUIPCombo)                                                                                            \
    X(TBUIPContainer)                                                                                        \
    X(TBUIPEdit)                                                                                             \
    X(TBUIPFlatButton)                                                                                       \
    X(TBUIPGroupBackground)                                                                                  \
    X(TBUIPHistoryLine)                                                                                      \
    X(TBUIPIcon)                                                                                             \
    X(TBUIPItemBrowser)                                                                                      \
    X(TBUIPLabel)                                                                                            \
    X(TBUIPList)                                                                                             \
    X(TBUIPSlider)                                                                                           \
    X(TBUIPSpacer)                                                                                           \
    X(TBUIPScrollBar)                                                                                        \
    X(TBUIPTitle)                                                                                            \
    X(TBUIPToolboxBackground)                                                                                \
    X(TBUIPInfoBackground)                                                                                   \
    X(TBUIPTree)                                                                                             \
    X(TBWUIPRoot)                                                                                            \
    X(TBUIPImage)                                                                                            \
    X(TBUIPEffectImage)                                                                                      \
    X(TBUIPProgressBar)                                                                                      \
    X(TBWUITabFrame)                                                                                         \
    X(TBUIPTabContainer)                                                                                     \
    X(TBUIPTextEdit)                                                                                         \
    X(TBUIPRadioButton)                                                                                      \
    X(TBUIPMessageLog)                                                                                       \
    X(TBUIPCircleInteractor)                                                                                 \
    X(TBUIPComboColor)                                                                                       \
    X(TBUIPHighlightBox)                                                                                     \
    X(TBUIPColorBox)                                                                                         \
    X(TBUIPVectorGraphics)                                                                                   \
    X(TBUIPWaitWidget)                                                                                       \
    X(TBUIPTabs)                                                                                             \
    X(TBUIPTreeView)                                                                                         \
    X(TBUIPSliderImage)                                                                                      \
    X(TBUIPHyperlink)                                                                                        \
    X(TBUIPSheetContainer)                                                                                   \
    X(TBUIPGridBackground)                                                                                   \
    X(TBUIPBarCode)                                                                                          \
    X(TBUIPContainerScrollable)                                                                              \
    X(TBUIPThumbnail)                                                                                        \
    X(TBUIPButtonGhost)                                                                                      \
    X(TBUIPContainerScalable)                                                                                \
    X(TBUIPContainerRotate)                                                                                  \
    X(TBUIPScrollBox)                                                                                        \
    X(TBWUIXmlWidget)                                                                                        \
    X(TBUIPPageContainer)                                                                                    \
    X(TBUIPAddressBar)                                                                                       \
    X(TBUIPContainerTranslate)                                                                               \
    X(TBUIPScriptView)                                                                                       \
    X(TBUIPVectorImage)                                                                                      \
    X(TBUIPToggle)                                                                                           \
    X(TBUIPBMToggle)                                                                                         \
    X(TBUIPUpDownEdit)                                                                                       \
    X(TBUIPLayeredImage)                                                                                     \
    X(TBUIPBMScrollBar)                                                                                      \
    X(TBUIPBMButton)                                                                                         \
    X(TBUIPBMCombo)                                                                                          \
    X(TBUIPBMItemBrowser)                                                                                    \
    X(TBUIPBMTextEdit)                                                                                       \
    X(TBUIPBMEdit)                                                                                           \
    X(TBUIPBMSlider)                                                                                         \
    X(TBUIPBMProgressBar)                                                                                    \
    X(TBUIPBMCheckBox)                                                                                       \
    X(TBUIPBMRadioButton)                                                                                    \
    X(TBUIPBMColorHueSat)                                                                                    \
    X(TBUIPBMImage)
// clang-format on

#define TB_TEST_WIDGET_CLASS(Class) TB_TEST_CLASS(Class, TBWUIWidget)
#define TB_TEST_NO_CLASS(Class)
// First expansion of the list: an X row such as X(TBUIPButton) becomes a class TBUIPButton derived
// from TBWUIWidget, with the base's constructors. No semicolon follows, since TB_TEST_CLASS ends
// in one. The classes must be complete before the widget table below instantiates New with them. A
// name listed twice would fail to compile as a redefinition. The unnamed namespace keeps these
// names local to this source file, so they cannot clash at link time with classes of the same name
// elsewhere.
TB_TEST_WIDGETS(TB_TEST_WIDGET_CLASS, TB_TEST_NO_CLASS)

TB_TEST_CLASS(TBWUILayoutGrid, TBWUILayout)
TB_TEST_CLASS(TBWUILayoutTable, TBWUILayout)
TB_TEST_CLASS(TBWUILayoutStaticGrid, TBWUILayout)
TB_TEST_CLASS(TBWUILayoutBreadCrumbs, TBWUILayout)
TB_TEST_CLASS(TBCmdUndo, TBUICommand)
TB_TEST_CLASS(TBCmdRedo, TBUICommand)

TBWUIWidget* NewPopup(TBString const& name, R<TBWUIContainer> const& parent)
{
    // The popup's constructor takes this third argument besides the name and the parent that a
    // widget creator receives, which is why the popup has a creator function of its own. The flag
    // starts as false on each call and is not looked at again after the construction, so no state
    // passes from one popup to the next.
    bool popup = false;
    // Name and parent go through unchanged, and the result is returned as the base pointer,
    // because this function shares a table column with New<Class> and must fit the same creator
    // type. Each call makes a new object and keeps no pointer to it here, so whoever calls the
    // creator has the sole pointer this function hands out.
    return new TBWUIPopup(name, parent, popup);
}

} // namespace

// One table row for an ordinary widget. The # operator yields a narrow literal, and joining it to
// the empty u"" turns the whole into a UTF-16 one: TBUIPButton gives u"TBUIPButton" beside
// New<TBUIPButton>. Name and creator come from the same argument, so they cannot drift apart. The
// trailing comma lets the rows follow one another without separators in the list.
#define TB_WIDGET_ENTRY(Class) {u"" #Class, TBWUIWidgetRegistry::New<Class>},
// The popup's row has the same shape, but here the argument supplies the name alone; the creator
// is NewPopup whatever the argument is. A second P row in the list would therefore register
// another name that still creates a TBWUIPopup, so a further widget with a special creator needs
// its own row macro and list parameter.
#define TB_POPUP_ENTRY(Class) {u"" #Class, NewPopup},

// Second expansion of the same list, now into rows, so the table keeps the list's order:
// u"TBWUIFloatingWindow" first, then u"TBWUIPopup" with NewPopup, then u"TBWUIMediaPlayer". Adding
// an X line to the list is enough to both define a class and register it. The closing null pair
// follows directly because the last row already brings its comma; it marks the end and has to stay
// last.
TBWUIWidgetRegistry::Entry const TBTestStandInWidgetClasses[] = {
    TB_TEST_WIDGETS(TB_WIDGET_ENTRY, TB_POPUP_ENTRY){nullptr, nullptr},
};

// Unlike the widgets, these rows are written by hand, so nothing but care keeps the quoted name
// equal to the class in New<>. A new layout needs two edits: a TB_TEST_CLASS line with TBWUILayout
// as its base above, and a row here before the null pair. With the first edit alone the code still
// compiles, but this table does not offer the layout.
TBWUILayoutRegistry::Entry const TBTestStandInLayoutClasses[] = {
    {u"TBWUILayoutGrid", TBWUILayoutRegistry::New<TBWUILayoutGrid>},
    {u"TBWUILayoutTable", TBWUILayoutRegistry::New<TBWUILayoutTable>},
    {u"TBWUILayoutStaticGrid", TBWUILayoutRegistry::New<TBWUILayoutStaticGrid>},
    {u"TBWUILayoutBreadCrumbs", TBWUILayoutRegistry::New<TBWUILayoutBreadCrumbs>},
    {nullptr, nullptr},
};

// Both commands are bare classes over TBUICommand that add no behaviour of their own, so an object
// made for undo differs from one made for redo in its class record and not in what it does.
// Swapping the two template arguments would still compile; it would show up as the record of
// TBCmdRedo on an object requested as u"TBCmdUndo".
TBUICommandRegistry::Entry const TBTestStandInCommandClasses[] = {
    {u"TBCmdUndo", TBUICommandRegistry::New<TBCmdUndo>},
    {u"TBCmdRedo", TBUICommandRegistry::New<TBCmdRedo>},
    {nullptr, nullptr},
};

TBClassModule const TBTestStandInClasses = TBClassModule()
                                               .Widgets(TBTestStandInWidgetClasses)
                                               .Layouts(TBTestStandInLayoutClasses)
                                               .Commands(TBTestStandInCommandClasses);
