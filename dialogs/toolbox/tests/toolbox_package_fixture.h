// The toolbox packages of the tests, made as the toolbox service publishes them: a zip
// holding "skin.xml" (a list named "list" whose user data gives the captions, one row per
// tool with a "button" and a "progress") and a picture of its own, signed with the test's
// key; and a private per-user data folder that the package is placed in.
#pragma once

#include <cairo.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialogs/toolbox/toolbox_package.h"
#include "foundation/net/net_config.h"
#include "foundation/net/verified_download.h"
#include "foundation/settings/process_values.h"
#include "foundation/tests/test_signing.h"
#include "platform/registry/registry.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace toolbox_test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

inline std::string MakeZip(const ZipEntries& entries)
{
    const ScopedTempFolder dir;
    const std::string path = dir.File("package.zip");
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    return ScopedTempFolder::Read(path);
}

// A PNG of one colour.
inline std::string SolidPng(int width, int height, double red, double green, double blue)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// A tool row: its name and its user data.
struct ToolRow {
    std::string name;
    std::string userData;
};

inline const std::string kCaptions = "open=Open;get=Get;learn=Learn more;installing=Installing";

// Text as an XML attribute value.
inline std::string XmlAttribute(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '&') escaped += "&amp;";
        else if (c == '<') escaped += "&lt;";
        else if (c == '>') escaped += "&gt;";
        else if (c == '"') escaped += "&quot;";
        else escaped += c;
    }
    return escaped;
}

// The layout of a panel with the rows, a list of the given user data.
inline std::string PanelLayout(const std::vector<ToolRow>& rows, const std::string& captions = kCaptions,
                               int height = 0)
{
    std::string xml = "<Window size=\"300," + std::to_string(height > 0 ? height : 20 + 44 * static_cast<int>(rows.size())) +
                      "\"><VerticalLayout name=\"panel\" bkimage=\"panel_bk.png\" inset=\"10,10,10,10\">"
                      "<List name=\"list\" userdata=\"" + XmlAttribute(captions) + "\">";
    for (const ToolRow& row : rows)
        xml += "<ListContainerElement height=\"44\" userdata=\"" + XmlAttribute(row.userData) +
               "\"><Label text=\"" + XmlAttribute(row.name) + "\" textcolor=\"#FF1F2933\"/>"
               "<Button name=\"button\" width=\"120\" height=\"30\" padding=\"0,7,0,0\" bkcolor=\"#FF2F6FDE\" "
               "textcolor=\"#FFFFFFFF\"/>"
               "<Progress name=\"progress\" width=\"120\" height=\"8\" padding=\"0,18,0,0\" visible=\"false\" "
               "bkcolor=\"#FFDDE3EA\" foreimage=\"bar_fore.png\"/></ListContainerElement>";
    return xml + "</List></VerticalLayout></Window>";
}

inline std::string MakePackage(const std::string& layout)
{
    return MakeZip({{"skin.xml", layout},
                    {"panel_bk.png", SolidPng(8, 8, 0.97, 0.98, 1.0)},
                    {"bar_fore.png", SolidPng(8, 8, 0.18, 0.44, 0.87)}});
}

// A private per-user data folder with the test's signing key; both restored afterwards.
class PackageHome {
public:
    PackageHome() : m_savedFolder(UserDataFolder) { UserDataFolder = Utf8ToWide(m_dir.Path()); }
    ~PackageHome() { UserDataFolder = m_savedFolder; }
    PackageHome(const PackageHome&) = delete;
    PackageHome& operator=(const PackageHome&) = delete;

    // Places the bytes as "toolbox.dat" with the signature of signedBytes beside it.
    void Place(const std::string& bytes, const std::string& signedBytes) const
    {
        m_dir.Write("toolbox.dat", bytes);
        m_dir.Write("toolbox.dat.sig", m_key.SignatureFile(signedBytes));
    }
    void Place(const std::string& bytes) const { Place(bytes, bytes); }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    const TestSigningKey& Key() const { return m_key; }
    const ScopedTempFolder& Dir() const { return m_dir; }

private:
    ScopedTempFolder m_dir;
    TestSigningKey m_key;
    std::wstring m_savedFolder;
    ScopedDownloadSigningKey m_signing{m_key};
};

}  // namespace toolbox_test
