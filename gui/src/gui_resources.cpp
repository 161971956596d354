/*
 * Registers the images, keyboards, sounds and fonts resource collections with Qt.
 */
#include "gui_resources.h"

#include <QtGlobal>

void initGuiResources() {
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(keyboards);
    Q_INIT_RESOURCE(sounds);
    Q_INIT_RESOURCE(fonts);
}
