// Loading the layouts, the Controllers menu and showing one layout.
#include <QAction>
#include <QDir>
#include <QGraphicsScene>
#include <QSet>
#include <QSignalMapper>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlSchema>
#include <QXmlSchemaValidator>

#include "graphicskey.h"
#include "graphicskeyboard.h"
#include "loadkeyboardxml.h"
#include "logging.h"
#include "mainwindow.h"
#include "picture_placement.h"
#include "printable.h"
#include "ui_mainwindow.h"
#include "xmlvalidationmessagehandler.h"

namespace {

// Per-user layout folders that exist, in walking order.
QStringList userLayoutFolders() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                           QStringLiteral("/.config/Vyrel/keyboards");
    return QDir(folder).exists() ? QStringList{folder} : QStringList{};
}

} // namespace

bool MainWindow::LoadKeyboardXml(const QString &path, QXmlSchemaValidator *validator, QDir *baseDir) {
    return ::LoadKeyboardXml(path, validator, baseDir, &keyboard_list);
}

// The user's files follow the built-in one, and the menu comes last because initKeyboardMenu reads
// keyboard_list as it stands. Run it once: a second run would add a second set of menu entries.
void MainWindow::loadLayouts() {
    QXmlSchema schema;
    schema.load(QUrl::fromLocalFile(QStringLiteral(":/keyboards/keyboards.xsd")));
    QXmlSchemaValidator validator(schema);
    validation_messages = new XmlValidationMessageHandler(this);
    validator.setMessageHandler(validation_messages);

    LoadKeyboardXml(QStringLiteral(":/keyboards/default.xml"), &validator, nullptr);

    // Files of a folder first, then its sub-folders, depth first. A folder
    // reached again through a link is walked once.
    QStringList work = userLayoutFolders();
    QSet<QString> visited;
    while (!work.isEmpty()) {
        QDir dir(QDir::cleanPath(QDir(work.takeFirst()).absolutePath()));
        if (visited.contains(dir.canonicalPath()))
            continue;
        visited.insert(dir.canonicalPath());
        const QStringList files =
            dir.entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Readable, QDir::Name);
        // entryList gives bare names such as a.xml, so dir goes along as their base; the built-in
        // file has a full path and passes null.
        for (const QString &file : files)
            LoadKeyboardXml(file, &validator, &dir);
        const QStringList folders = dir.entryList(QDir::Dirs | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
        // Prepending in reverse keeps name order: with sub-folders a and b, and x still waiting, b
        // goes in first, then a, giving a, b, x. The sub-folders of a are then walked before b.
        for (int i = folders.size() - 1; i >= 0; --i)
            work.prepend(dir.filePath(folders[i]));
    }
    initKeyboardMenu();
}

void MainWindow::initKeyboardMenu() {
    keyboard_mapper = new QSignalMapper(this);
    bool first = true;
    for (GraphicsKeyboard *keyboard : qAsConst(keyboard_list)) {
        // This layout gets no menu entry but stays in keyboard_list, so SetKeyboard still finds it
        // by name. Skipped before first is used, it cannot take the initial check mark.
        if (keyboard->getName() == QLatin1String("Mac_us101"))
            continue;
        auto *action = new QAction(keyboard->getMenu(), this);
        action->setCheckable(true);
        action->setChecked(first);
        first = false;
        action->setData(keyboard->getName());
        keyboard_mapper->setMapping(action, action);
        connect(action, &QAction::triggered, keyboard_mapper, qOverload<>(&QSignalMapper::map));
        ui->menuController->addAction(action);
    }
    connect(keyboard_mapper, &QSignalMapper::mappedObject, this, &MainWindow::menuControllerItem);
}

// Qt toggles a checkable action before triggered arrives. A chosen action found unchecked here was
// therefore the checked one and gets its mark back; otherwise the other actions lose theirs, so
// the menu works like radio buttons.
void MainWindow::menuControllerItem(QObject *item) {
    auto *chosen = static_cast<QAction *>(item);
    LOG_D("menu item %s\n", printable(chosen->text().toLocal8Bit().constData()).c_str());
    for (QAction *action : ui->menuController->actions()) {
        if (action != chosen) {
            action->setChecked(false);
        } else if (!action->isChecked()) {
            // The layout already shown was chosen again.
            action->setChecked(true);
            return;
        } else {
            // The stop has to come before SetKeyboard: it clears the selection on
            // current_keyboard, which must still be the old layout. Releasing the held line lets
            // showLayoutPrompt write its prompt.
            stopCurrentOperation();
            notification_held = false;
            SetKeyboard(action->data().toString());
        }
    }
}

// The first layout with the name wins. An unknown name returns false before anything changes, so
// the layout on show stays.
bool MainWindow::SetKeyboard(const QString &name) {
    GraphicsKeyboard *found = nullptr;
    for (GraphicsKeyboard *keyboard : qAsConst(keyboard_list)) {
        if (keyboard->getName() == name) {
            found = keyboard;
            break;
        }
    }
    if (!found)
        return false;
    if (current_keyboard) {
        // Without this, a layout shown a second time would be connected twice and one click would
        // run keyboard_clicked twice. removeItem gives the item back to the caller instead of
        // deleting it, so it can be added again later.
        disconnect(current_keyboard, &GraphicsKeyboard::clicked, nullptr, nullptr);
        scene->removeItem(current_keyboard);
    }
    current_keyboard = found;
    connect(current_keyboard, &GraphicsKeyboard::clicked, this, &MainWindow::keyboard_clicked);
    scene->addItem(current_keyboard);
    fitKeyboard();

    ui->go->setVisible(current_keyboard->isSequenced() && record_mode == 0);
    showLayoutPrompt();
    return true;
}

void MainWindow::showLayoutPrompt() {
    if (notification_held)
        return;
    // isHidden reports an explicit hide, whereas isVisible would also be false while the window
    // itself is not yet shown.
    setNotification(!ui->go->isHidden() ? QStringLiteral("Press go to start the automated process")
                                        : QStringLiteral("Click a key to start recording"));
}

void MainWindow::fitKeyboard() {
    KeyboardGView *view = ui->KeyboardView;
    // scale multiplies the present transform, so without the reset two fits at 0.5 would leave
    // 0.25.
    view->resetTransform();
    const PicturePlacement placement =
        placePicture(current_keyboard->boundingRect(), current_keyboard->getVerticalAlign(), view->size());
    // A picture without content cannot be fitted.
    if (placement.scale <= 0)
        return;
    view->setSceneRect(placement.sceneRect);
    view->scale(placement.scale, placement.scale);
}
