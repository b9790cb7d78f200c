#pragma once

#include "platform/component/Guid.h"

#include <optional>
#include <span>

namespace dv {

// Addressable pages.
inline constexpr int kAboutPage = 212;
inline constexpr int kMaintenancePage = 213;
inline constexpr int kCypherPage = 214;
inline constexpr int kArchivePage = 215;
inline constexpr int kUploadPage = 216;
inline constexpr int kDescriptionPage = 217;
inline constexpr int kIdenticalValuesPage = 220;
inline constexpr int kPreferencesPage = 231;

// The page controls' classes.
inline constexpr com::Guid CLSID_InfoCrtl =
    com::Guid::literal("{47F598EA-2655-4450-8DF4-8E7894C52C75}");
inline constexpr com::Guid CLSID_Maintenance =
    com::Guid::literal("{5617B707-AB0A-4545-AB24-89C9E96E9C5C}");
inline constexpr com::Guid CLSID_Import =
    com::Guid::literal("{FEB5B824-3CDF-46BC-9837-28253B2014CA}");
inline constexpr com::Guid CLSID_Export =
    com::Guid::literal("{AA92C8E9-DC4D-4E5E-B51E-6C53C3F24298}");
inline constexpr com::Guid CLSID_Upload =
    com::Guid::literal("{0DFD7192-D5D0-4F3E-81F6-01909EED00C2}");
inline constexpr com::Guid CLSID_Description =
    com::Guid::literal("{24C94662-66BC-43DC-B892-817096D1B764}");
inline constexpr com::Guid CLSID_ViewSimilar =
    com::Guid::literal("{69F41BC9-29A4-4344-AA42-BD8F1DE77193}");
inline constexpr com::Guid CLSID_Preferences =
    com::Guid::literal("{9F78D0A2-2971-4285-A572-F3F9EDDB1D13}");

// One addressable page and the control that shows its content page.
struct PageInfo {
    int page;
    const char* title;
    // The OBJECT's id, which is the control's class name.
    const char* control;
    com::Guid clsid;
    // The control's initial extent in HIMETRIC (0.01 mm).
    int widthHimetric;
    int heightHimetric;
    int contentPage;
};

std::span<const PageInfo> pageTable();
std::optional<PageInfo> findPage(int page);
std::optional<PageInfo> findPageOfControl(const com::Guid& clsid);

} // namespace dv
