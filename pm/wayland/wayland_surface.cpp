#include "wayland_surface.h"

#include "pm/identity.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "tile_layers.h"

#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace pm::wayland {

const char* LayerNamespace()
{
    const std::string& name = CurrentIdentity().name;
    return name.empty() ? "program" : name.c_str();
}

struct Surface::Instance {
    Surface* owner = nullptr;
    Proxy<wl_surface> surface;
    Proxy<zwlr_layer_surface_v1> layer;
    // Sub-surfaces of `surface` (made at the first tile shown on it), gone
    // before it.
    std::unique_ptr<TileLayers> layers;
    bool layersMoved = false; // restacked since the last commit
    bool dropLayers = false;  // after the next commit: the atlas is full, or the picture's size changed
    Placement placement;
    std::uint32_t outputName = 0;
    std::uint64_t birth = 0;
    bool configured = false;
    bool closed = false;
    bool ackDue = false;
    std::uint32_t serial = 0;
    bool showsPicture = false;
    bool moveDue = false; // margins sent that no commit has applied yet
};

namespace {

constexpr std::uint32_t kAnchorTopLeft = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
constexpr std::uint32_t kAnchorAll = kAnchorTopLeft | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
    | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

void OnConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t, std::uint32_t)
{
    auto* instance = static_cast<Surface::Instance*>(data);
    instance->owner->configured(*instance, serial);
}

void OnClosed(void* data, zwlr_layer_surface_v1*)
{
    auto* instance = static_cast<Surface::Instance*>(data);
    instance->owner->closed(*instance);
}

const zwlr_layer_surface_v1_listener layerListener { OnConfigure, OnClosed };

// The damage in buffer pixels: a change that reaches the picture's right or
// bottom edge takes the columns and rows past it along (a size made whole
// for the scale repeats the edge there).
[[gnu::hot]] DeviceRect DamageInBuffer(DeviceRect d, int pictureWidth, int pictureHeight, int bufferWidth, int bufferHeight)
{
    d = Intersection(d, DeviceRect { 0, 0, pictureWidth, pictureHeight });
    if (d.empty())
        return d;
    if (d.x + d.width == pictureWidth)
        d.width = bufferWidth - d.x;
    if (d.y + d.height == pictureHeight)
        d.height = bufferHeight - d.y;
    return d;
}

// The rectangle made whole units of the scale, outwards.
[[gnu::hot]] DeviceRect WholeUnits(const DeviceRect& r, int scale)
{
    if (scale <= 1)
        return r;
    const int x0 = r.x - r.x % scale;
    const int y0 = r.y - r.y % scale;
    const int x1 = (r.x + r.width + scale - 1) / scale * scale;
    const int y1 = (r.y + r.height + scale - 1) / scale * scale;
    return DeviceRect { x0, y0, x1 - x0, y1 - y0 };
}

} // namespace

Surface::Surface(Display& display, const SurfaceSpec& spec, std::uint64_t& births)
    : display_(display)
    , births_(births)
    , role_(spec.role)
    , takesText_(spec.takesText)
    , rect_(ClampDeviceRect(spec.rect))
    , ring_(display.globals().shm.get())
{
}

Surface::~Surface() = default;

DeviceRect Surface::shownRect() const { return instance_ ? instance_->placement.shown : rect_; }

std::uint32_t Surface::layer() const
{
    // A layer surface cannot rise above its layer's older surfaces; the
    // clock on the top layer leaves the overlay layer to what must stand
    // above it.
    return role_ == SurfaceRole::Frame ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
}

std::uint32_t Surface::outputName() const { return instance_ ? instance_->outputName : 0; }

std::uint64_t Surface::birth() const { return instance_ ? instance_->birth : 0; }

bool Surface::holds(const wl_surface* s) const
{
    return s && ((instance_ && instance_->surface.get() == s) || (retiring_ && retiring_->surface.get() == s));
}

bool Surface::wasClosed() const { return instance_ && instance_->closed && !givenUp_; }

bool Surface::owesPicture() const { return owed_ && shown_ && instance_ && instance_->configured && ring_.hasFree(); }

std::uint32_t Surface::keyboardInteractivity() const
{
    switch (role_) {
    case SurfaceRole::Dialog:
        // A dialog has the keyboard when it opens; where the compositor
        // can hand it back and forth on demand the user may still type
        // elsewhere meanwhile, else it keeps the keyboard while it is open.
        return display_.layerShellVersion() >= ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION
            ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
            : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    case SurfaceRole::Frame:
        // The clock takes no keys but its drag's, which the drag's capture
        // takes: a clock that started would otherwise take the keyboard
        // from the window the user is typing in.
    case SurfaceRole::Overlay:
        break;
    }
    return ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
}

std::unique_ptr<Surface::Instance> Surface::makeInstance(const Placement& p, const DesktopLayout& layout)
{
    const Globals& g = display_.globals();
    auto instance = std::make_unique<Instance>();
    instance->owner = this;
    instance->surface.reset(wl_compositor_create_surface(g.compositor.get()));
    scale_ = layout.scale();
    if (scale_ > 1 && display_.compositorVersion() >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(instance->surface.get(), scale_);
    if (helper()) {
        // The outline lies over what the user aims at: input goes through.
        wl_region* none = wl_compositor_create_region(g.compositor.get());
        wl_surface_set_input_region(instance->surface.get(), none);
        wl_region_destroy(none);
    }
    wl_output* output = nullptr;
    if (p.output >= 0) {
        instance->outputName = layout.outputs()[static_cast<std::size_t>(p.output)].name;
        output = display_.output(instance->outputName);
    }
    instance->layer.reset(zwlr_layer_shell_v1_get_layer_surface(
        g.layerShell.get(), instance->surface.get(), output, layer(), LayerNamespace()));
    zwlr_layer_surface_v1_add_listener(instance->layer.get(), &layerListener, instance.get());
    zwlr_layer_surface_v1_set_anchor(instance->layer.get(), kAnchorTopLeft);
    zwlr_layer_surface_v1_set_exclusive_zone(instance->layer.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(instance->layer.get(), keyboardInteractivity());
    place(*instance, p);
    instance->moveDue = false;
    wl_surface_commit(instance->surface.get());
    instance->birth = ++births_;
    // The first configure comes in answer to that commit: with it the
    // surface can show the core's next present at once.
    display_.roundtrip();
    return instance;
}

void Surface::place(Instance& instance, const Placement& p)
{
    const bool sized = p.width != instance.placement.width || p.height != instance.placement.height
        || !instance.configured;
    if (sized)
        zwlr_layer_surface_v1_set_size(instance.layer.get(), static_cast<std::uint32_t>(p.width),
            static_cast<std::uint32_t>(p.height));
    zwlr_layer_surface_v1_set_margin(instance.layer.get(), p.marginTop, 0, 0, p.marginLeft);
    instance.placement = p;
    instance.moveDue = true;
}

void Surface::configured(Instance& instance, std::uint32_t serial)
{
    instance.configured = true;
    instance.serial = serial;
    instance.ackDue = true;
}

void Surface::closed(Instance& instance) { instance.closed = true; }

void Surface::show(bool visible, const DesktopLayout& layout)
{
    shown_ = visible;
    if (!visible) {
        instance_.reset();
        retiring_.reset();
        ring_.forget();
        damage_.clear();
        return;
    }
    if (!instance_) {
        // The core paints a window it shows whole and presents it.
        ring_.forget();
        damage_.clear();
        instance_ = makeInstance(layout.place(rect_), layout);
    }
}

void Surface::setRect(DeviceRect r, const DesktopLayout& layout)
{
    rect_ = ClampDeviceRect(r);
    if (!instance_)
        return;
    const Placement p = layout.place(rect_);
    const std::uint32_t output = p.output >= 0 ? layout.outputs()[static_cast<std::size_t>(p.output)].name : 0;
    if (output != instance_->outputName) {
        remap(layout);
        return;
    }
    const bool sized = p.width != instance_->placement.width || p.height != instance_->placement.height;
    place(*instance_, p);
    // A move alone shows at once; a new size waits for the picture of that
    // size, which the core presents next.
    if (!sized && instance_->configured && instance_->showsPicture)
        commitState(*instance_);
}

void Surface::acknowledge(Instance& inst)
{
    if (inst.ackDue) {
        zwlr_layer_surface_v1_ack_configure(inst.layer.get(), inst.serial);
        inst.ackDue = false;
    }
}

void Surface::commitState(Instance& inst)
{
    acknowledge(inst);
    inst.moveDue = false;
    wl_surface_commit(inst.surface.get());
}

ShmBuffer* Surface::openBuffer(std::size_t* slot, bool* fresh)
{
    if (!shown_ || !instance_)
        return nullptr;
    if (!instance_->configured) {
        owed_ = true;
        return nullptr;
    }
    const Placement& p = instance_->placement;
    if (p.width * scale_ != ring_.width() || p.height * scale_ != ring_.height()) {
        ring_.resize(p.width * scale_, p.height * scale_);
        // A tile's sub-surface may lie past the new size, where the surface
        // hides nothing.
        if (instance_->layers)
            instance_->dropLayers = true;
    }
    if (!ring_.pending(slot))
        damage_.clear();
    ShmBuffer* buffer = ring_.open(slot, fresh);
    if (!buffer)
        owed_ = true; // the compositor holds every buffer: the picture comes whole when it lets one go
    else if (*fresh && instance_->layers && instance_->layers->showing())
        takeLayers(*slot, *buffer);
    return buffer;
}

void Surface::takeLayers(std::size_t slot, ShmBuffer& buffer)
{
    TileLayers& layers = *instance_->layers;
    // On top of the picture last committed; a buffer that cannot have that
    // one gets the core's pixels where it lacks them, tiles and all, or the
    // whole picture is owed.
    if (ring_.bringUpToDate(slot, {})) {
        const DeviceRect box = Intersection(layers.shownBounds(), DeviceRect { 0, 0, ring_.width(), ring_.height() });
        ring_.take(slot, box);
        layers.paint(box, buffer.row(0), buffer.width(), DevicePoint { 0, 0 });
        addDamage(box);
    }
    layers.hideAll();
}

bool Surface::showOnLayer(const PixelView& tile, DevicePoint at)
{
    std::size_t slot = 0;
    if (!shown_ || !instance_ || !instance_->configured || !instance_->showsPicture || instance_->dropLayers
        || !display_.globals().subcompositor || ring_.pending(&slot) || !ring_.latest())
        return false;
    Instance& inst = *instance_;
    const Placement& p = inst.placement;
    const bool scaled = scale_ > 1;
    if (ring_.width() != p.width * scale_ || ring_.height() != p.height * scale_
        || (scaled && display_.compositorVersion() < WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION))
        return false;
    const DeviceRect r { at.x, at.y, tile.width, tile.height };
    const DeviceRect whole = WholeUnits(r, scale_);
    if (r.empty() || Intersection(whole, DeviceRect { 0, 0, picture_.width, picture_.height }) != whole)
        return false; // the pels past the picture's edge repeat it: the buffers see to those
    if (!inst.layers) {
        inst.layers = TileLayers::create(display_.globals(), inst.surface.get(), scale_, scaled);
        if (!inst.layers)
            return false;
    }
    PixelView shown = tile;
    if (whole != r) {
        // The pels around the tile as the screen shows them: the picture
        // last committed with the tiles shown since over it.
        const ShmBuffer& picture = *ring_.latest();
        const auto w = static_cast<std::size_t>(whole.width);
        scratch_.resize(w * static_cast<std::size_t>(whole.height));
        for (int y = whole.y; y < whole.y + whole.height; ++y)
            std::memcpy(scratch_.data() + static_cast<std::size_t>(y - whole.y) * w, picture.row(y) + whole.x, w * 4);
        inst.layers->paint(whole, scratch_.data(), whole.width, DevicePoint { whole.x, whole.y });
        CopyTile(tile, DevicePoint { at.x - whole.x, at.y - whole.y }, DeviceSize { whole.width, whole.height },
            scratch_.data(), whole.width, whole.height);
        shown = PixelView { reinterpret_cast<const std::uint8_t*>(scratch_.data()), whole.width, whole.height,
            whole.width * 4 };
    }
    if (!inst.layers->show(shown, DevicePoint { whole.x, whole.y })) {
        // The atlas is full: this tile goes into a buffer, whose commit
        // hides the tiles, and the atlas starts anew after it.
        inst.dropLayers = true;
        return false;
    }
    inst.layersMoved = true;
    return true;
}

void Surface::addDamage(const DeviceRect& d)
{
    if (d.empty())
        return;
    if (damage_.size() < kDamageRects) {
        damage_.push_back(d);
        return;
    }
    DeviceRect box = d;
    for (const DeviceRect& r : damage_)
        box = Union(box, r);
    damage_.assign(1, box);
}

void Surface::present(const PixelView& pixels, DeviceRect damage)
{
    std::size_t slot = 0;
    bool fresh = false;
    ShmBuffer* buffer = openBuffer(&slot, &fresh);
    if (!buffer)
        return;
    if (owed_)
        damage = { 0, 0, pixels.width, pixels.height };
    else if (instance_ && instance_->layers)
        damage = Union(damage, instance_->layers->shownBounds()); // the core's pixels hold the tiles shown by now
    owed_ = false;
    picture_ = { pixels.width, pixels.height };
    const DeviceRect d = DamageInBuffer(damage, pixels.width, pixels.height, ring_.width(), ring_.height());
    CopyPixels(pixels, ring_.take(slot, d), buffer->row(0), buffer->width(), buffer->height());
    addDamage(d);
}

void Surface::presentTile(const PixelView& tile, DevicePoint at)
{
    if (owed_ || picture_.width <= 0)
        return; // the whole picture comes first
    if (showOnLayer(tile, at))
        return;
    std::size_t slot = 0;
    bool fresh = false;
    ShmBuffer* buffer = openBuffer(&slot, &fresh);
    if (!buffer)
        return;
    const DeviceRect d = DamageInBuffer(
        DeviceRect { at.x, at.y, tile.width, tile.height }, picture_.width, picture_.height, ring_.width(), ring_.height());
    if (ring_.width() < picture_.width || ring_.height() < picture_.height || !ring_.bringUpToDate(slot, d)) {
        // The buffers hold no picture of this size to put the tile on.
        owed_ = true;
        return;
    }
    ring_.take(slot, d);
    CopyTile(tile, at, picture_, buffer->row(0), buffer->width(), buffer->height());
    addDamage(d);
}

bool Surface::flush()
{
    std::size_t slot = 0;
    if (!instance_ || !instance_->configured || owed_)
        return false;
    if (ring_.pending(&slot) && !damage_.empty()) {
        commit(slot);
        return true;
    }
    if (!instance_->layersMoved)
        return false;
    // Tiles restacked: the surface's commit shows them, and attaches nothing.
    instance_->layers->send();
    instance_->layersMoved = false;
    commitState(*instance_);
    return true;
}

void Surface::commit(std::size_t slot)
{
    Instance& inst = *instance_;
    acknowledge(inst);
    wl_surface* s = inst.surface.get();
    ring_.committed(slot);
    wl_surface_attach(s, ring_.buffer(slot), 0, 0);
    for (const DeviceRect& d : damage_) {
        if (display_.compositorVersion() >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
            wl_surface_damage_buffer(s, d.x, d.y, d.width, d.height);
        else // in surface units, rounded out
            wl_surface_damage(s, d.x / scale_, d.y / scale_, (d.x + d.width + scale_ - 1) / scale_ - d.x / scale_,
                (d.y + d.height + scale_ - 1) / scale_ - d.y / scale_);
    }
    damage_.clear();
    inst.moveDue = false;
    wl_surface_commit(s);
    inst.showsPicture = true;
    inst.layersMoved = false;
    if (std::exchange(inst.dropLayers, false))
        inst.layers.reset(); // hidden by that commit
    retiring_.reset();
}

void Surface::remap(const DesktopLayout& layout)
{
    if (!shown_)
        return;
    const bool sameSize = ring_.latest() && ring_.width() == layout.place(rect_).width * layout.scale()
        && ring_.height() == layout.place(rect_).height * layout.scale();
    // The tiles shown stay on the old surface while it is on the screen; the
    // new one takes the core's pixels, which hold them.
    const bool tilesShown = instance_ && instance_->layers && instance_->layers->showing();
    // The old one stays until the new one shows the picture, unless the
    // compositor has already taken it away.
    std::unique_ptr<Instance> old = std::move(instance_);
    if (old && !old->closed && old->showsPicture)
        retiring_ = std::move(old);
    old.reset();
    instance_ = makeInstance(layout.place(rect_), layout);
    if (!sameSize || !instance_->configured || tilesShown) {
        ring_.forget();
        damage_.clear();
        owed_ = true;
        return;
    }
    if (owed_)
        return; // the picture the core presents next shows it
    std::size_t slot = 0;
    bool fresh = false;
    if (!ring_.open(&slot, &fresh)) {
        owed_ = true;
        return;
    }
    // An open buffer holds the picture with the changes not yet committed.
    if (fresh)
        ring_.copyLatestInto(slot);
    damage_.assign(1, DeviceRect { 0, 0, ring_.width(), ring_.height() });
    commit(slot);
}

std::optional<DevicePoint> Surface::relocate(const DesktopLayout& layout)
{
    if (!instance_)
        return std::nullopt;
    const int index = layout.indexOf(instance_->outputName);
    if (index >= 0 && !instance_->closed) {
        // Still on its output, whose place on the screen may have moved.
        const DeviceRect output = layout.deviceRect(layout.outputs()[static_cast<std::size_t>(index)]);
        const int s = layout.scale();
        const int dx = output.x + instance_->placement.marginLeft * s - instance_->placement.shown.x;
        const int dy = output.y + instance_->placement.marginTop * s - instance_->placement.shown.y;
        if (dx == 0 && dy == 0)
            return std::nullopt;
        instance_->placement.shown.x += dx;
        instance_->placement.shown.y += dy;
        rect_.x += dx;
        rect_.y += dy;
        return DevicePoint { rect_.x, rect_.y };
    }
    // Its output went: the output that shows its rectangle now takes it, or
    // the nearest one, with the rectangle moved inside.
    const DeviceRect before = rect_;
    if (layout.outputs().empty())
        return std::nullopt; // nowhere to stand until an output comes
    rect_ = layout.rehomed(rect_);
    remap(layout);
    givenUp_ = instance_ && instance_->closed;
    if (rect_.x == before.x && rect_.y == before.y)
        return std::nullopt;
    return DevicePoint { rect_.x, rect_.y };
}

// ---------------------------------------------------------------- capture

namespace {

void OnCaptureConfigure(
    void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width, std::uint32_t height)
{
    static_cast<InputCapture*>(data)->configured(serial, width, height);
}

void OnCaptureClosed(void*, zwlr_layer_surface_v1*) { }

const zwlr_layer_surface_v1_listener captureListener { OnCaptureConfigure, OnCaptureClosed };

} // namespace

std::unique_ptr<InputCapture> InputCapture::create(Display& display, std::uint32_t output)
{
    const Globals& g = display.globals();
    std::unique_ptr<InputCapture> c(new InputCapture(display));
    c->output_ = output;
    c->surface_.reset(wl_compositor_create_surface(g.compositor.get()));
    c->layer_.reset(zwlr_layer_shell_v1_get_layer_surface(g.layerShell.get(), c->surface_.get(),
        output ? display.output(output) : nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, LayerNamespace()));
    zwlr_layer_surface_v1_add_listener(c->layer_.get(), &captureListener, c.get());
    zwlr_layer_surface_v1_set_anchor(c->layer_.get(), kAnchorAll);
    zwlr_layer_surface_v1_set_size(c->layer_.get(), 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(c->layer_.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        c->layer_.get(), ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    wl_surface_commit(c->surface_.get());
    display.roundtrip();
    if (!c->configured_)
        return nullptr;
    return c;
}

InputCapture::~InputCapture() = default;

void InputCapture::configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height)
{
    zwlr_layer_surface_v1_ack_configure(layer_.get(), serial);
    if (configured_)
        return; // the transparent picture stays as it is at any size
    configured_ = true;
    const Globals& g = display_.globals();
    const int w = std::max<int>(1, static_cast<int>(width));
    const int h = std::max<int>(1, static_cast<int>(height));
    // One transparent pel stretched over the output, where the compositor
    // can stretch; else a transparent picture of the output's size.
    if (g.viewporter) {
        viewport_.reset(wp_viewporter_get_viewport(g.viewporter.get(), surface_.get()));
        wp_viewport_set_destination(viewport_.get(), w, h);
        buffer_ = ShmBuffer::create(g.shm.get(), 1, 1, false);
    } else {
        buffer_ = ShmBuffer::create(g.shm.get(), w, h, false);
    }
    if (!buffer_)
        return;
    wl_surface_attach(surface_.get(), buffer_->get(), 0, 0);
    wl_surface_damage(surface_.get(), 0, 0, w, h);
    wl_surface_commit(surface_.get());
}

} // namespace pm::wayland
