#include "platform/ui/base/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

TToolkitTranslations::TToolkitTranslations(const QString& Folder) {
    const QString folder = Folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : Folder;
    for (const QString& name : Catalogues()) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator.get()))
            FInstalled.push_back(std::move(translator));
        else
            FMissing << name;
    }
}

TToolkitTranslations::~TToolkitTranslations() {
    for (const auto& translator : FInstalled) QCoreApplication::removeTranslator(translator.get());
}

}  // namespace ui
