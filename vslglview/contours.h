#pragma once
#include <polyclipping/clipper.hpp>

#include <QVector>

#include <vector>

// Outlines of one mesh per layer plane, integer 1/1000 mm.
using LayerContours = QVector<ClipperLib::Paths>;

// Outlines per shell, then per layer plane, read as contours[shell][layer];
// an extra last shell slot holds the chained outlines of all open shells when
// the mesh has border edges. A shell stores only the layer range it has
// outlines in, so a plate of many small parts does not pay for the planes a
// part never reaches.
class ShellLayerContours {
public:
    class Slot {
    public:
        int size() const { return m_layerCount; }
        bool isEmpty() const { return m_layerCount == 0; }
        const ClipperLib::Paths& operator[](int layer) const
        {
            const int i = layer - m_first;
            return i >= 0 && i < int(m_layers.size()) ? m_layers[size_t(i)] : Empty();
        }
        // Creates the storage of `layer` on first write.
        ClipperLib::Paths& operator[](int layer);
        // Lays out the storage of layers [first, end) at once, before any
        // write: writes within it then never move what is stored, so the
        // layers already written can be read while later ones are.
        void Reserve(int first, int end);
        // The stored layers only: every outline of the slot, in layer order.
        std::vector<ClipperLib::Paths>::const_iterator begin() const { return m_layers.begin(); }
        std::vector<ClipperLib::Paths>::const_iterator end() const { return m_layers.end(); }
        // The slot's shell has edges of more than two faces (solids glued
        // face to face or overlapping, a body written twice, doubled
        // facets): its layers may need a union (see unionOf).
        bool isGlued() const { return m_glued; }
        void setGlued(bool glued) { m_glued = glued; }
        // A layer whose outlines, filled even-odd as traced, are not the
        // region of its solids is marked for a union. Its leading outlines
        // run counter-clockwise round their solids, in groups of one
        // surface each, given by where each group ends: each group is
        // filled non-zero, and the groups are united. The outlines after
        // the last group are united even-odd. Null: unmarked.
        const std::vector<uint32_t>* unionOf(int layer) const
        {
            const int i = layer - m_first;
            return i >= 0 && i < int(m_union.size()) && m_union[size_t(i)].marked ? &m_union[size_t(i)].groupEnds
                                                                                  : nullptr;
        }
        // Written within the layers Reserve laid out (of a glued slot) does
        // not move what is stored.
        void markUnion(int layer, std::vector<uint32_t> groupEnds);

    private:
        friend class ShellLayerContours;
        static const ClipperLib::Paths& Empty();
        int m_layerCount = 0;
        int m_first = 0;
        bool m_glued = false;
        std::vector<ClipperLib::Paths> m_layers;
        struct UnionMark {
            bool marked = false;
            std::vector<uint32_t> groupEnds;
        };
        std::vector<UnionMark> m_union; // per stored layer, from m_first
    };

    ShellLayerContours() = default;
    explicit ShellLayerContours(int slots, int layers = 0);
    ShellLayerContours(int slots, const QVector<ClipperLib::Paths>& layers);

    int size() const { return int(m_slots.size()); }
    bool isEmpty() const { return m_slots.empty(); }
    void clear() { m_slots.clear(); }
    const Slot& operator[](int slot) const { return m_slots[size_t(slot)]; }
    Slot& operator[](int slot) { return m_slots[size_t(slot)]; }
    std::vector<Slot>::const_iterator begin() const { return m_slots.begin(); }
    std::vector<Slot>::const_iterator end() const { return m_slots.end(); }

private:
    std::vector<Slot> m_slots;
};
