#pragma once

#include "IStaticPageObjects.h"
#include "navigation/Pages.h"

namespace dv {

inline constexpr com::Guid IID_IInfoCrtl =
    com::Guid::literal("{372AB97F-889D-4C79-9B6C-9E31CFA690B5}");
inline constexpr com::Guid IID_IMaintenance =
    com::Guid::literal("{620CA8D4-7286-49FE-98B0-188084DA06CA}");
inline constexpr com::Guid IID_IImport =
    com::Guid::literal("{AE11D703-528E-4585-A1BB-16DD1BF58439}");
inline constexpr com::Guid IID_IExport =
    com::Guid::literal("{CDADCA40-06A4-45A2-885F-54C2CA8DAA1F}");
inline constexpr com::Guid IID_IUpload =
    com::Guid::literal("{7CAF3740-BDCB-415D-A145-775EB0A98026}");
inline constexpr com::Guid IID_IDescription =
    com::Guid::literal("{4C642B94-0E7D-4100-BF4B-81F3FA7E5909}");
inline constexpr com::Guid IID_IViewSimilar =
    com::Guid::literal("{760F651D-6208-419F-A2D8-5A889E3EBA6D}");
inline constexpr com::Guid IID_IPreferences =
    com::Guid::literal("{2BA68F77-20A8-49B3-94BA-0E2F43EE69C9}");

// The page controls' own interfaces: duals without operations, except IPreferences. Their
// names are the type library's, which registration writes; the page each one serves:
// the about page.
using IInfoCrtl = IEmptyDual<IID_IInfoCrtl, "IInfoCrtl">;
// The maintenance page.
using IMaintenance = IEmptyDual<IID_IMaintenance, "IMaintenance">;
// The cypher page.
using IImport = IEmptyDual<IID_IImport, "IImport">;
// The archive page.
using IExport = IEmptyDual<IID_IExport, "IExport">;
// The upload status page.
using IUpload = IEmptyDual<IID_IUpload, "IUpload">;
// The archive format's description page.
using IDescription = IEmptyDual<IID_IDescription, "IDescription">;
// The identical values page.
using IViewSimilar = IEmptyDual<IID_IViewSimilar, "IViewSimilar">;

// The preferences page's control: the standard stock properties, stored and returned;
// they change nothing visible.
class IPreferences : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IPreferences;

    virtual com::HRESULT put_BackColor(std::int32_t clr) = 0;
    virtual com::HRESULT get_BackColor(std::int32_t* pclr) = 0;
    virtual com::HRESULT put_BorderColor(std::int32_t clr) = 0;
    virtual com::HRESULT get_BorderColor(std::int32_t* pclr) = 0;
    virtual com::HRESULT put_BorderStyle(std::int32_t style) = 0;
    virtual com::HRESULT get_BorderStyle(std::int32_t* pstyle) = 0;
    virtual com::HRESULT put_FillColor(std::int32_t clr) = 0;
    virtual com::HRESULT get_FillColor(std::int32_t* pclr) = 0;
    virtual com::HRESULT put_FillStyle(std::int32_t style) = 0;
    virtual com::HRESULT get_FillStyle(std::int32_t* pstyle) = 0;
    virtual com::HRESULT put_Text(const QString& strText) = 0;
    virtual com::HRESULT get_Text(QString* pstrText) = 0;
    virtual com::HRESULT put_Caption(const QString& strCaption) = 0;
    virtual com::HRESULT get_Caption(QString* pstrCaption) = 0;
    // A 16-bit value: the upper bits of what is put are dropped.
    virtual com::HRESULT put_Appearance(std::int32_t appearance) = 0;
    virtual com::HRESULT get_Appearance(std::int32_t* pappearance) = 0;

    static const com::DispatchTable<IPreferences>& dispatchTable();
};

} // namespace dv
