// Finds the shown top-level window of that title on the X display, prints its size as
// WIDTHxHEIGHT and, when asked, writes what it shows to a PNG file and prints how many of its
// pixels are near a colour (within 12 on each channel). Exits 1 when there is none.
//   window_probe TITLE [OUTPUT.png [RRGGBB]]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Tests the window itself first and then its children, depth first, so an outer window wins over
// one nested in it. The result is 0 when nothing matches. A titled window that is hidden or at
// most one pixel wide does not end the search, and its children are still tried.
Window findWindow (Display* display, Window window, const char* title)
{
    // The framework writes the title as UTF8_STRING, which XFetchName does not read.
    XTextProperty name {};
    if (XGetWMName (display, window, &name) != 0 && name.value != nullptr)
    {
        // Format 8 makes nitems a count of bytes. Comparing the lengths first keeps memcmp within
        // both strings and refuses a mere prefix: "Studio" does not match "Studio 2". The result
        // has to be taken before XFree releases the value.
        const bool match = name.format == 8 && name.nitems == std::strlen (title)
                        && std::memcmp (name.value, title, name.nitems) == 0;
        XFree (name.value);
        XWindowAttributes attributes {};
        if (match && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.width > 1)
            return window;
    }

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        // XQueryTree lists siblings from the bottom of the stack to the top, so among equal
        // matches the lowest one is found.
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow (display, children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

// Moves the mask down until it starts at bit 0 and the pixel by as much, then scales the field to
// 0..255. With mask 0xf800 the shift is 11 and the mask becomes 31, so a field of 31 gives 255 and
// one of 16 gives 4080 / 31 = 131.
int channel (unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit to reach, so the loop below would not end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while ((mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return (int) (((pixel >> shift) & mask) * 255 / mask);
}

bool writePng (XImage* image, const char* path)
{
    FILE* out = std::fopen (path, "wb");
    if (out == nullptr)
        return false;

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    // png_jmpbuf reads through png, so the null tests must come first.
    if (png == nullptr || info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        std::fclose (out);
        return false;
    }

    png_init_io (png, out);
    png_set_IHDR (png, info, (png_uint_32) image->width, (png_uint_32) image->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    std::vector<png_byte> row ((size_t) image->width * 3);
    for (int y = 0; y < image->height; ++y)
    {
        for (int x = 0; x < image->width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            row[(size_t) x * 3] = (png_byte) channel (pixel, image->red_mask);
            row[(size_t) x * 3 + 1] = (png_byte) channel (pixel, image->green_mask);
            row[(size_t) x * 3 + 2] = (png_byte) channel (pixel, image->blue_mask);
        }
        png_write_row (png, row.data());
    }

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    return std::fclose (out) == 0;
}

long countNear (XImage* image, unsigned long rgb)
{
    const int want[] = { (int) (rgb >> 16) & 0xff, (int) (rgb >> 8) & 0xff, (int) rgb & 0xff };
    long count = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            const int got[] = { channel (pixel, image->red_mask), channel (pixel, image->green_mask), channel (pixel, image->blue_mask) };
            // Each channel must pass by itself: a wanted 128 accepts 116 to 140, however well the
            // other two fit.
            if (std::abs (got[0] - want[0]) <= 12 && std::abs (got[1] - want[1]) <= 12 && std::abs (got[2] - want[2]) <= 12)
                ++count;
        }
    return count;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s TITLE [OUTPUT.png [RRGGBB]]\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 2;
    }

    const Window window = findWindow (display, DefaultRootWindow (display), argv[1]);
    if (window == 0)
    {
        XCloseDisplay (display);
        return 1;
    }

    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    std::printf ("%dx%d\n", attributes.width, attributes.height);

    int status = 0;
    if (argc > 2)
    {
        XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
        // A failed capture and a failed write both end in status 3, and the count is printed only
        // once the PNG is written.
        if (image == nullptr || ! writePng (image, argv[2]))
            status = 3;
        else if (argc > 3)
            std::printf ("%ld\n", countNear (image, std::strtoul (argv[3], nullptr, 16)));
        if (image != nullptr)
            XDestroyImage (image);
    }

    XCloseDisplay (display);
    return status;
}
