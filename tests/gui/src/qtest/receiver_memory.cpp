/*
 * Joins two bytes of the configuration image, low byte first, into the count.
 */
#include "qtest/receiver_memory.h"

#include <vector>

#include "virtual_receiver.h"

int storedButtons(int id)
{
    const std::vector<uint8_t> image = vr::config_image(id);
    return image.at(kRecordCountAt) | image.at(kRecordCountAt + 1) << 8;
}
