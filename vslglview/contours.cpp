/*
 * A Slot stores only the layers from m_first on that were written or reserved, while m_layerCount
 * is the highest layer touched plus one, so size also counts layers never stored. Union marks run
 * parallel to the stored layers and shift with them.
 */
#include "contours.h"

#include <algorithm>

const ClipperLib::Paths& ShellLayerContours::Slot::Empty()
{
    static const ClipperLib::Paths empty;
    return empty;
}

ClipperLib::Paths& ShellLayerContours::Slot::operator[](int layer)
{
    // Reads beyond the stored range return the shared empty list.
    if (layer >= m_layerCount)
        m_layerCount = layer + 1;
    if (m_layers.empty()) {
        m_first = layer;
        m_layers.resize(1);
        return m_layers.front();
    }
    if (layer < m_first) {
        // Writing below the first stored layer shifts all of them; for a first layer of 5, writing
        // 3 inserts two empty layers and makes 3 the first. References taken earlier are then
        // invalid, which is why Reserve exists.
        m_layers.insert(m_layers.begin(), size_t(m_first - layer), ClipperLib::Paths());
        if (!m_union.empty())
            m_union.insert(m_union.begin(), size_t(m_first - layer), UnionMark());
        m_first = layer;
    } else if (layer - m_first >= int(m_layers.size())) {
        m_layers.resize(size_t(layer - m_first + 1));
    }
    return m_layers[size_t(layer - m_first)];
}

void ShellLayerContours::Slot::Reserve(int first, int end)
{
    if (!m_layers.empty() || first < 0 || end <= first)
        return;
    m_first = first;
    m_layers.resize(size_t(end - first));
    if (m_glued)
        m_union.assign(size_t(end - first), UnionMark());
    m_layerCount = std::max(m_layerCount, end);
}

void ShellLayerContours::Slot::markUnion(int layer, std::vector<uint32_t> groupEnds)
{
    (*this)[layer]; // the layer's storage, with its place among the marks
    const size_t i = size_t(layer - m_first);
    // Marks are allocated only when a layer is first marked, sized to every stored layer.
    if (m_union.size() <= i)
        m_union.resize(m_layers.size());
    m_union[i].marked = true;
    m_union[i].groupEnds = std::move(groupEnds);
}

ShellLayerContours::ShellLayerContours(int slots, int layers) : m_slots(size_t(std::max(0, slots)))
{
    for (Slot& s : m_slots)
        s.m_layerCount = std::max(0, layers);
}

ShellLayerContours::ShellLayerContours(int slots, const QVector<ClipperLib::Paths>& layers)
    : ShellLayerContours(slots, layers.size())
{
    for (Slot& s : m_slots)
        for (int L = 0; L < layers.size(); ++L)
            if (!layers[L].empty())
                s[L] = layers[L];
}
