# Settings of the system: the receiver's USB identity and the maker's
# addresses. Neutral placeholders by default; the virtual receiver uses
# the same values. A real deployment sets the real ones.
set(VYREL_USB_VID "0x1D50" CACHE STRING "USB vendor ID of the receiver")
set(VYREL_MFR_APP "Vyrel Devices" CACHE STRING "Manufacturer string of the receiver's firmware")
set(VYREL_MFR_BOOT "Vyrel Devices Bootloader" CACHE STRING "Manufacturer string of the receiver's bootloader")
set(VYREL_SUPPORT_ADDRESS "support@vyrel.invalid" CACHE STRING "Support address shown to users")
set(VYREL_SUPPORT_URL "https://vyrel.invalid/support" CACHE STRING "Support web page")
set(VYREL_UPDATE_FEED "https://updates.vyrel.invalid/appcast.xml" CACHE STRING "Update feed address")
set(VYREL_COMPANY_NAME "Vyrel" CACHE STRING "Company name")

configure_file(${CMAKE_SOURCE_DIR}/include/vyrel/settings.h.in
               ${CMAKE_BINARY_DIR}/include/vyrel/settings.h @ONLY)

add_library(vyrel_settings INTERFACE)
target_include_directories(vyrel_settings INTERFACE ${CMAKE_BINARY_DIR}/include)
