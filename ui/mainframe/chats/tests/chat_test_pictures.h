// Test pictures for the chat pages: PNG files of a given size, written with GdkPixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

// Writes a grey PNG of the size; true when written.
inline bool WriteTestPng(const std::string& path, int width, int height)
{
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (picture == nullptr) return false;
    gdk_pixbuf_fill(picture, 0x9AA5B1FF);
    const gboolean saved = gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
    return saved != FALSE;
}

// The bytes of such a PNG ("" when it cannot be made).
inline std::string TestPngBytes(int width, int height)
{
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (picture == nullptr) return {};
    gdk_pixbuf_fill(picture, 0x9AA5B1FF);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string bytes;
    if (gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "png", nullptr, nullptr)) bytes.assign(buffer, size);
    g_free(buffer);
    g_object_unref(picture);
    return bytes;
}
