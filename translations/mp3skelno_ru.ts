<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="ru">
<context>
    <name>mp3skelno::TCollectionTreeModel</name>
    <message numerus="yes">
        <source>Сыграно: %n раз</source>
        <translation>
            <numerusform>Сыграно: %n раз</numerusform>
            <numerusform>Сыграно: %n раза</numerusform>
            <numerusform>Сыграно: %n раз</numerusform>
        </translation>
    </message>
</context>
</TS>
