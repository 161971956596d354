# Library targets compile against the hidapi and libusb headers but link
# neither; every executable links exactly one backend:
#   vyrel_usb_real     Debian's hidapi-hidraw and libusb-1.0
#   vyrel_usb_virtual  the virtual receiver (tools/virtual_receiver)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)

add_library(vyrel_usb_headers INTERFACE)
target_include_directories(vyrel_usb_headers INTERFACE ${HIDAPI_INCLUDE_DIRS} ${LIBUSB_INCLUDE_DIRS})

add_library(vyrel_usb_real INTERFACE)
target_link_libraries(vyrel_usb_real INTERFACE PkgConfig::HIDAPI PkgConfig::LIBUSB)
