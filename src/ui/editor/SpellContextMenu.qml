import QtQuick
import QtQuick.Controls
import TavrixNotes

// The spelling of the text area it is placed in (it fills it): misspelt words underlined, and a right click
// on one opens up to five corrections, "Add to dictionary" and the language the note is checked in (guessed,
// or chosen for the note on this device). Other right clicks are left to others.
Item {
    id: spelling
    property TextEdit textArea: parent as TextEdit
    property alias language: highlighter.language
    property alias checking: highlighter.enabled
    property alias noteId: highlighter.noteId
    readonly property alias highlighter: highlighter
    readonly property alias menu: menu

    // Opens the menu for the misspelt word at (x, y) of the text area; false when there is none there.
    function openAt(x: real, y: real): bool {
        const word = highlighter.misspeltWordAt(textArea.positionAt(x, y))
        if (word.word === undefined)
            return false
        menu.word = word
        menu.choices = highlighter.suggestions(word.word)
        menu.popup(textArea, x, y)
        return true
    }

    function languageName(code: string): string {
        const found = highlighter.languages.find(l => l.code === code)
        return found ? found.name : code
    }

    anchors.fill: parent

    SpellHighlighter {
        id: highlighter
        document: spelling.textArea ? spelling.textArea.textDocument : null
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => spelling.openAt(eventPoint.position.x, eventPoint.position.y)
    }

    AppMenu {
        id: menu
        objectName: "spellMenu"
        property var word: ({})
        property list<string> choices: []

        Instantiator {
            model: menu.choices
            delegate: AppMenuItem {
                required property string modelData
                required property int index
                objectName: "spellSuggestion_" + index
                text: modelData
                font.weight: 700
                onTriggered: highlighter.replace(menu.word.start, menu.word.length, modelData)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        AppMenuItem {
            objectName: "spellAddToDictionary"
            glyph: "library_add"
            text: S.addToDictionary
            dividerAbove: menu.choices.length > 0
            onTriggered: highlighter.addToDictionary(menu.word.word)
        }
        AppMenu {
            id: languageMenu
            objectName: "spellLanguageMenu"
            title: S.spellingLanguage + ": " + spelling.languageName(highlighter.checkedLanguage)
            AppMenuItem {
                objectName: "spellLanguage_auto"
                glyph: highlighter.chosenLanguage === "" ? "check" : ""
                text: S.spellingLanguageAutomatic
                onTriggered: highlighter.chooseLanguage("")
            }
            Instantiator {
                model: highlighter.languages.filter(l => l.available)
                delegate: AppMenuItem {
                    required property var modelData
                    objectName: "spellLanguage_" + modelData.code
                    glyph: highlighter.chosenLanguage === modelData.code ? "check" : ""
                    text: modelData.name
                    onTriggered: highlighter.chooseLanguage(modelData.code)
                }
                onObjectAdded: (index, object) => languageMenu.insertItem(index + 1, object)
                onObjectRemoved: (index, object) => languageMenu.removeItem(object)
            }
        }
    }
}
