// The program's icon and command line, held for the backend: the program
// names them once at start-up, and every top-level surface carries them.
#include "identity.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pm/dialog.h"
#include "pm/runtime.h"
#include "session.h"

namespace pm {
namespace {

constexpr int kSmallIcon = 16;

struct IconState {
    std::optional<ULONG> pointerId;
    bool decoded = false;
    std::shared_ptr<const ProgramIconImages> images;
};

IconState& CurrentIconState()
{
    static IconState state;
    return state;
}

std::vector<std::string>& SavedCommandLine()
{
    static std::vector<std::string> args;
    return args;
}

std::uint32_t Straight(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    if (a == 0)
        return 0;
    const auto unmultiply = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | unmultiply(r) << 16 | unmultiply(g) << 8 | unmultiply(b);
}

// A box filter over whole source blocks, in premultiplied space so that
// transparent pixels lend no colour to the edge.
IconImage Downscale(const Image& image, int factor)
{
    IconImage out;
    out.width = image.width / factor;
    out.height = image.height / factor;
    out.argb.resize(static_cast<std::size_t>(out.width) * out.height);
    const std::uint32_t n = static_cast<std::uint32_t>(factor * factor);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t sum[4] = {};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const std::uint32_t p
                        = image.argb[static_cast<std::size_t>(y * factor + dy) * image.width + x * factor + dx];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (p >> (24 - 8 * c)) & 0xFF;
                }
            for (auto& c : sum)
                c = (c + n / 2) / n;
            out.argb[static_cast<std::size_t>(y) * out.width + x] = Straight(sum[0], sum[1], sum[2], sum[3]);
        }
    return out;
}

} // namespace

ProgramIconImages IconSizes(const Image& image)
{
    ProgramIconImages sizes;
    if (image.width <= 0 || image.height <= 0
        || image.argb.size() != static_cast<std::size_t>(image.width) * image.height)
        return sizes;
    sizes.push_back(Downscale(image, 1));
    if (image.width > kSmallIcon && image.width == image.height && image.width % kSmallIcon == 0)
        sizes.push_back(Downscale(image, image.width / kSmallIcon));
    return sizes;
}

std::shared_ptr<const ProgramIconImages> ProgramIcon()
{
    // Decoded on first use: the program may name the icon before or after
    // it hands over its resources.
    auto& state = CurrentIconState();
    if (!state.decoded && state.pointerId) {
        state.decoded = true;
        if (const BinaryResource* r = FindProgramBinary(RT_POINTER, *state.pointerId))
            if (auto image = DecodeImage(RT_POINTER, r->data))
                if (auto sizes = IconSizes(*image); !sizes.empty())
                    state.images = std::make_shared<const ProgramIconImages>(std::move(sizes));
    }
    return state.images;
}

void SetProgramIcon(ULONG pointerId)
{
    auto& state = CurrentIconState();
    if (state.pointerId == pointerId)
        return; // every restart names it again; keep what was decoded
    state = IconState {};
    state.pointerId = pointerId;
}

void SetCommandLine(int argc, char** argv)
{
    auto& args = SavedCommandLine();
    args.clear();
    for (int i = 0; argv && i < argc && argv[i]; ++i)
        args.emplace_back(argv[i]);
}

std::span<const std::string> CommandLine() { return SavedCommandLine(); }

const Window* ApplicationFrameOf(const Window& dialog)
{
    // A dialog opened from a menu is owned by the menu, which is dismissed and
    // gone while the dialog stays up; the frame at the end of the owner chain
    // outlives them all. The bound keeps an owner loop from hanging us.
    auto& s = Session::get();
    const Window* top = nullptr;
    HWND owner = dialog.owner;
    for (int depth = 0; owner != NULLHANDLE && depth < 64; ++depth) {
        const Window* o = s.find(owner);
        if (!o)
            break;
        Window* ownerTop = nullptr;
        WindowOriginInTopLevel(*o, &ownerTop);
        if (!ownerTop || ownerTop == &dialog)
            break;
        top = ownerTop;
        owner = ownerTop->owner;
    }
    return top;
}

} // namespace pm
