import QtQuick
import QtTest
import TavrixNotes

// A note's card and tile as they are given it: the built-in category's chip (glyph, colour, name in the
// language shown) or none, and the first tags.
TestCase {
    id: testCase
    name: "NoteCards"
    when: windowShown
    visible: true
    width: 900
    height: 700

    Component { id: cardComponent; NoteCard { width: 600 } }
    Component { id: tileComponent; NoteGridItem { width: 300; height: 400 } }

    function cleanup() { S.languageCode = "en" }

    // The visible items under `item` that have every property named in `names`.
    function itemsWith(item, names, out) {
        out = out || []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.visible && names.every(name => child[name] !== undefined))
                out.push(child)
            itemsWith(child, names, out)
        }
        return out
    }
    function texts(item) { return itemsWith(item, ["text", "font"]).map(t => t.text) }

    function test_categoryChip_data() {
        return [
            { tag: "work", categoryId: "work", lang: "en", label: "Work", glyph: "work", tint: "#2563eb" },
            { tag: "work in German", categoryId: "work", lang: "de", label: "Arbeit", glyph: "work", tint: "#2563eb" },
            { tag: "custom", categoryId: "recipes", lang: "en" },
            { tag: "none", categoryId: "", lang: "en" },
        ]
    }
    function test_categoryChip(data) {
        S.languageCode = data.lang
        const card = createTemporaryObject(cardComponent, testCase, { categoryId: data.categoryId, title: "T" })
        const tile = createTemporaryObject(tileComponent, testCase, { categoryId: data.categoryId, title: "T" })
        const chips = itemsWith(card, ["glyph", "label", "tint"]).filter(c => c.glyph !== "schedule" && c.glyph !== "menu_book")
        const tileIcon = itemsWith(tile, ["glyph"])[0]
        if (data.label === undefined) {
            compare(chips.length, 0)
            verify(!card.hasCategory && !tile.hasCategory)
            compare(tileIcon.glyph, "sticky_note_2")
            return
        }
        compare(chips.length, 1)
        compare(chips[0].label, data.label)
        compare(chips[0].glyph, data.glyph)
        compare(String(chips[0].tint), data.tint)
        compare(tileIcon.glyph, data.glyph)
        // The tile's pill shows the stored name.
        verify(texts(tile).indexOf(NoteStyle.defaultCategories().find(c => c.id === data.categoryId).name) >= 0)
    }

    // Assigned, not given to createObject: Qt 6.4 drops a JS array given there for a list<string> property.
    function test_firstTagsAndPictures() {
        const card = createTemporaryObject(cardComponent, testCase)
        const tile = createTemporaryObject(tileComponent, testCase)
        card.tags = ["a", "b", "c", "d"]
        card.imagePaths = ["file:///none.png"]
        tile.tags = ["a", "b", "c"]
        compare(texts(card).filter(t => t.startsWith("#")), ["#a", "#b", "#c"])
        compare(texts(tile).filter(t => t.startsWith("#")), ["#a", "#b"])
        const strip = itemsWith(card, ["paths", "side"])[0]
        verify(strip)
        tryCompare(strip, "count", 1)
        compare(strip.itemAtIndex(0).width, 120)
        verify(itemsWith(tile, ["paths", "side"]).length === 0)  // the tile has no pictures: its strip is hidden
    }
}
