// Every class registry of the system, and the module tables that fill them.
#pragma once

#include "TBObjectRefBase.h"
#include "TBTClassRegistry.h"

// The bases chosen by name. Most live in higher modules; the foundation only names them. Each
// module defines a TBClassModule with the tables of the classes it builds, and each program
// lists the modules it links in TBClassModules: the registries fill themselves from that list,
// so a program holds the classes of its own modules and no other.
class TBCMBuilder;
class TBChangeLogItem;
class TBProvision;
class TBScriptEngine;
class TBStreamFactory;
class TBUICommand;
class TBUIImageFilter;
class TBUIImageFormat;
class TBUIThumbnailAccess;
class TBUIThumbnailFactory;
class TBWUIContainer;
class TBWUILayout;
class TBWUIWidget;
class TBXmlProvider;

typedef TBTClassRegistry<TBCMBuilder> TBCMBuilderRegistry;
typedef TBTClassRegistry<TBProvision> TBProvisionRegistry;
typedef TBTClassRegistry<TBStreamFactory> TBStreamFactoryRegistry;
typedef TBTClassRegistry<TBXmlProvider> TBXmlProviderRegistry;
typedef TBTClassRegistry<TBScriptEngine> TBScriptEngineRegistry;
typedef TBTClassRegistry<TBUIImageFilter> TBUIImageFilterRegistry;
typedef TBTClassRegistry<TBUIImageFormat> TBUIImageFormatRegistry;
typedef TBTClassRegistry<TBUIThumbnailAccess> TBUIThumbnailAccessRegistry;
typedef TBTClassRegistry<TBUIThumbnailFactory> TBUIThumbnailFactoryRegistry;
typedef TBTClassRegistry<TBWUILayout> TBWUILayoutRegistry;
// Widgets are created from (name, parent container).
typedef TBTClassRegistry<TBWUIWidget, TBString const&, R<TBWUIContainer> const&> TBWUIWidgetRegistry;
// Items are registered under the handled class's name followed by "_CL".
typedef TBTClassRegistry<TBChangeLogItem, TBString const&> TBChangeLogItemRegistry;
typedef TBTClassRegistry<TBUICommand> TBUICommandRegistry;

// The class tables of one module, one per registry; null where the module builds no class of
// that base. Built as a constant, e.g.
//
//     TBClassModule const TBUIWindowsClasses =
//         TBClassModule().Widgets(TBUIWindowsWidgetClasses).Layouts(TBUIWindowsLayoutClasses);
//
// A program's list gives the modules in the order their classes register: a registry that
// several modules fill (stream factories, widgets) takes them in the order of the list. In a
// program of the whole system that order is: the repository client, the window toolkit, the
// command icon, the painted widgets, the commands, graphics, the foundation.
struct TBClassModule
{
    TBCMBuilderRegistry::Table builders = nullptr;
    TBProvisionRegistry::Table provisions = nullptr;
    TBStreamFactoryRegistry::Table streamFactories = nullptr;
    TBXmlProviderRegistry::Table xmlProviders = nullptr;
    TBScriptEngineRegistry::Table scriptEngines = nullptr;
    TBUIImageFilterRegistry::Table imageFilters = nullptr;
    TBUIImageFormatRegistry::Table imageFormats = nullptr;
    TBUIThumbnailAccessRegistry::Table thumbnailAccesses = nullptr;
    TBUIThumbnailFactoryRegistry::Table thumbnailFactories = nullptr;
    TBWUILayoutRegistry::Table layouts = nullptr;
    TBWUIWidgetRegistry::Table widgets = nullptr;
    TBChangeLogItemRegistry::Table changeLogItems = nullptr;
    TBUICommandRegistry::Table commands = nullptr;

    // Copies with one table set, so that a module names only the tables it has.
    constexpr TBClassModule Builders(TBCMBuilderRegistry::Table t) const
    {
        return With(&TBClassModule::builders, t);
    }
    constexpr TBClassModule Provisions(TBProvisionRegistry::Table t) const
    {
        return With(&TBClassModule::provisions, t);
    }
    constexpr TBClassModule StreamFactories(TBStreamFactoryRegistry::Table t) const
    {
        return With(&TBClassModule::streamFactories, t);
    }
    constexpr TBClassModule XmlProviders(TBXmlProviderRegistry::Table t) const
    {
        return With(&TBClassModule::xmlProviders, t);
    }
    constexpr TBClassModule ScriptEngines(TBScriptEngineRegistry::Table t) const
    {
        return With(&TBClassModule::scriptEngines, t);
    }
    constexpr TBClassModule ImageFilters(TBUIImageFilterRegistry::Table t) const
    {
        return With(&TBClassModule::imageFilters, t);
    }
    constexpr TBClassModule ImageFormats(TBUIImageFormatRegistry::Table t) const
    {
        return With(&TBClassModule::imageFormats, t);
    }
    constexpr TBClassModule ThumbnailAccesses(TBUIThumbnailAccessRegistry::Table t) const
    {
        return With(&TBClassModule::thumbnailAccesses, t);
    }
    constexpr TBClassModule ThumbnailFactories(TBUIThumbnailFactoryRegistry::Table t) const
    {
        return With(&TBClassModule::thumbnailFactories, t);
    }
    constexpr TBClassModule Layouts(TBWUILayoutRegistry::Table t) const
    {
        return With(&TBClassModule::layouts, t);
    }
    constexpr TBClassModule Widgets(TBWUIWidgetRegistry::Table t) const
    {
        return With(&TBClassModule::widgets, t);
    }
    constexpr TBClassModule ChangeLogItems(TBChangeLogItemRegistry::Table t) const
    {
        return With(&TBClassModule::changeLogItems, t);
    }
    constexpr TBClassModule Commands(TBUICommandRegistry::Table t) const
    {
        return With(&TBClassModule::commands, t);
    }

private:
    template <class T> constexpr TBClassModule With(T TBClassModule::*member, T t) const
    {
        TBClassModule copy = *this;
        copy.*member = t;
        return copy;
    }
};

// The program's modules, null-terminated: each program defines it in its registration unit.
extern TBClassModule const* const TBClassModules[];
