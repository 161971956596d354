// The firmware the built-in upgrade carries under ":/firmware/": the images
// and the version texts "version.txt" and "version_v1.txt". Two libraries
// provide these functions (gui/src/firmware.cmake); a program links one.
#pragma once

// Registers the ":/firmware/" tree. Call once at start, before the first
// image is read.
void initFirmwareResources();

// True when the build carries every firmware image; a build without them
// has the version texts only and must not offer its built-in upgrade.
bool firmwareImagesBuiltIn();
