// The table of glyph images that cairo's image backend composites text from.
//
// Cairo keeps one such table for the process, made by pixman at the first
// text drawn and never freed: pixman's is a hash of 32,768 slots that it
// zeroes on creation, 256 KiB of written memory for the few dozen glyphs a
// clock shows. This file defines the same calls (pixman's glyph-cache API,
// all of it, which is all that cairo uses of it), so the program's own
// definitions are the ones the dynamic linker gives cairo: the table holds
// what was put in it and nothing more, and each glyph is composited by
// pixman itself, as pixman's own calls do it.
#include <pixman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Glyph {
    int originX = 0;
    int originY = 0;
    pixman_image_t* image = nullptr;
    std::uint64_t used = 0; // when it was last drawn, for the eviction
    ~Glyph()
    {
        if (image)
            pixman_image_unref(image);
    }
};

struct Key {
    void* font;
    void* glyph;
    friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const
    {
        const auto a = reinterpret_cast<std::uintptr_t>(k.font);
        const auto b = reinterpret_cast<std::uintptr_t>(k.glyph);
        return std::hash<std::uintptr_t> {}(a * 31 + b);
    }
};

// More glyphs than a desktop's text needs at once: when a thawed table holds
// more, the ones drawn longest ago go (cairo also removes a glyph it frees).
constexpr std::size_t kMostGlyphs = 2048;
constexpr std::size_t kGlyphsAfterEviction = 1024;

const Glyph* GlyphOf(const pixman_glyph_t& g) { return static_cast<const Glyph*>(g.glyph); }

bool HasColourAndAlpha(pixman_format_code_t f) { return PIXMAN_FORMAT_A(f) != 0 && PIXMAN_FORMAT_RGB(f) != 0; }

} // namespace

struct pixman_glyph_cache_t {
    std::unordered_map<Key, std::unique_ptr<Glyph>, KeyHash> glyphs;
    int frozen = 0;
    std::uint64_t clock = 0;
};

extern "C" {

pixman_glyph_cache_t* pixman_glyph_cache_create(void) { return new (std::nothrow) pixman_glyph_cache_t; }

void pixman_glyph_cache_destroy(pixman_glyph_cache_t* cache) { delete cache; }

void pixman_glyph_cache_freeze(pixman_glyph_cache_t* cache) { ++cache->frozen; }

void pixman_glyph_cache_thaw(pixman_glyph_cache_t* cache)
{
    if (--cache->frozen != 0 || cache->glyphs.size() <= kMostGlyphs)
        return;
    std::vector<std::pair<std::uint64_t, Key>> byAge;
    byAge.reserve(cache->glyphs.size());
    for (const auto& [key, glyph] : cache->glyphs)
        byAge.emplace_back(glyph->used, key);
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < byAge.size() - kGlyphsAfterEviction; ++i)
        cache->glyphs.erase(byAge[i].second);
}

const void* pixman_glyph_cache_lookup(pixman_glyph_cache_t* cache, void* font_key, void* glyph_key)
{
    const auto it = cache->glyphs.find(Key { font_key, glyph_key });
    if (it == cache->glyphs.end())
        return nullptr;
    it->second->used = ++cache->clock;
    return it->second.get();
}

const void* pixman_glyph_cache_insert(pixman_glyph_cache_t* cache, void* font_key, void* glyph_key, int origin_x,
    int origin_y, pixman_image_t* glyph_image)
{
    if (cache->frozen <= 0 || !glyph_image)
        return nullptr;
    // A copy, as pixman keeps: the caller's image may go first.
    const pixman_format_code_t format = pixman_image_get_format(glyph_image);
    const int width = pixman_image_get_width(glyph_image);
    const int height = pixman_image_get_height(glyph_image);
    auto glyph = std::make_unique<Glyph>();
    glyph->originX = origin_x;
    glyph->originY = origin_y;
    glyph->image = pixman_image_create_bits(format, width, height, nullptr, -1);
    if (!glyph->image)
        return nullptr;
    pixman_image_composite32(
        PIXMAN_OP_SRC, glyph_image, nullptr, glyph->image, 0, 0, 0, 0, 0, 0, width, height);
    if (HasColourAndAlpha(format))
        pixman_image_set_component_alpha(glyph->image, 1);
    glyph->used = ++cache->clock;
    auto& slot = cache->glyphs[Key { font_key, glyph_key }];
    slot = std::move(glyph);
    return slot.get();
}

void pixman_glyph_cache_remove(pixman_glyph_cache_t* cache, void* font_key, void* glyph_key)
{
    cache->glyphs.erase(Key { font_key, glyph_key });
}

void pixman_glyph_get_extents(pixman_glyph_cache_t*, int n_glyphs, pixman_glyph_t* glyphs, pixman_box32_t* extents)
{
    extents->x1 = extents->y1 = INT32_MAX;
    extents->x2 = extents->y2 = INT32_MIN;
    for (int i = 0; i < n_glyphs; ++i) {
        const Glyph* g = GlyphOf(glyphs[i]);
        const int x1 = glyphs[i].x - g->originX;
        const int y1 = glyphs[i].y - g->originY;
        extents->x1 = std::min(extents->x1, x1);
        extents->y1 = std::min(extents->y1, y1);
        extents->x2 = std::max(extents->x2, x1 + pixman_image_get_width(g->image));
        extents->y2 = std::max(extents->y2, y1 + pixman_image_get_height(g->image));
    }
}

pixman_format_code_t pixman_glyph_get_mask_format(pixman_glyph_cache_t*, int n_glyphs, const pixman_glyph_t* glyphs)
{
    pixman_format_code_t format = PIXMAN_a1;
    for (int i = 0; i < n_glyphs; ++i) {
        const pixman_format_code_t f = pixman_image_get_format(GlyphOf(glyphs[i])->image);
        if (PIXMAN_FORMAT_TYPE(f) != PIXMAN_TYPE_A)
            return PIXMAN_a8r8g8b8;
        if (PIXMAN_FORMAT_A(f) > PIXMAN_FORMAT_A(format))
            format = f;
    }
    return format;
}

// Every glyph added into a mask, which then takes src onto dest.
void pixman_composite_glyphs(pixman_op_t op, pixman_image_t* src, pixman_image_t* dest,
    pixman_format_code_t mask_format, int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y, int32_t dest_x,
    int32_t dest_y, int32_t width, int32_t height, pixman_glyph_cache_t* cache, int n_glyphs,
    const pixman_glyph_t* glyphs)
{
    pixman_image_t* mask = pixman_image_create_bits(mask_format, width, height, nullptr, -1);
    if (!mask)
        return;
    if (HasColourAndAlpha(mask_format))
        pixman_image_set_component_alpha(mask, 1);
    pixman_image_t* white = nullptr;
    for (int i = 0; i < n_glyphs; ++i) {
        Glyph* g = const_cast<Glyph*>(GlyphOf(glyphs[i]));
        const int x = glyphs[i].x - g->originX - mask_x;
        const int y = glyphs[i].y - g->originY - mask_y;
        const int w = pixman_image_get_width(g->image);
        const int h = pixman_image_get_height(g->image);
        if (pixman_image_get_format(g->image) == mask_format) {
            pixman_image_composite32(PIXMAN_OP_ADD, g->image, nullptr, mask, 0, 0, 0, 0, x, y, w, h);
        } else {
            if (!white) {
                static const pixman_color_t opaque { 0xffff, 0xffff, 0xffff, 0xffff };
                white = pixman_image_create_solid_fill(&opaque);
                if (!white)
                    break;
            }
            pixman_image_composite32(PIXMAN_OP_ADD, white, g->image, mask, 0, 0, 0, 0, x, y, w, h);
        }
        g->used = ++cache->clock;
    }
    pixman_image_composite32(op, src, mask, dest, src_x, src_y, 0, 0, dest_x, dest_y, width, height);
    if (white)
        pixman_image_unref(white);
    pixman_image_unref(mask);
}

// Each glyph as the mask of its own composite of src onto dest.
void pixman_composite_glyphs_no_mask(pixman_op_t op, pixman_image_t* src, pixman_image_t* dest, int32_t src_x,
    int32_t src_y, int32_t dest_x, int32_t dest_y, pixman_glyph_cache_t* cache, int n_glyphs,
    const pixman_glyph_t* glyphs)
{
    for (int i = 0; i < n_glyphs; ++i) {
        Glyph* g = const_cast<Glyph*>(GlyphOf(glyphs[i]));
        const int x = dest_x + glyphs[i].x - g->originX;
        const int y = dest_y + glyphs[i].y - g->originY;
        pixman_image_composite32(op, src, g->image, dest, src_x + x - dest_x, src_y + y - dest_y, 0, 0, x, y,
            pixman_image_get_width(g->image), pixman_image_get_height(g->image));
        g->used = ++cache->clock;
    }
}

} // extern "C"
