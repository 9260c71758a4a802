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

    // An entry of the spelling language's submenu.
    component LanguageEntry: AppMenuItem {
        property string code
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
            title: S.spellingLanguage + ": " + highlighter.languageName(highlighter.checkedLanguage)
            // A tick on the choice in force ("Automatic": the guess).
            onAboutToShow: {
                for (let i = 0; i < count; ++i)
                    itemAt(i).glyph = itemAt(i).code === highlighter.chosenLanguage ? "check" : ""
            }
            LanguageEntry {
                objectName: "spellLanguage_auto"
                text: S.spellingLanguageAutomatic
                onTriggered: highlighter.chooseLanguage("")
            }
            Instantiator {
                model: highlighter.languages
                delegate: LanguageEntry {
                    required property string modelData
                    code: modelData
                    objectName: "spellLanguage_" + modelData
                }
                // Set up here, where the highlighter is in scope.
                onObjectAdded: (index, object) => {
                    object.text = highlighter.languageName(object.code)
                    object.triggered.connect(() => highlighter.chooseLanguage(object.code))
                    languageMenu.insertItem(index + 1, object)
                }
                onObjectRemoved: (index, object) => languageMenu.removeItem(object)
            }
        }
    }
}
