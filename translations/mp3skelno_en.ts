<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>ErrorTexts</name>
    <message>
        <source>Не удаётся открыть файл &quot;%1&quot;. %2</source>
        <translation>Cannot open file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>Не удаётся прочитать файл &quot;%1&quot;. %2</source>
        <translation>Cannot read file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>Ошибка чтения потока</source>
        <translation>Stream read error</translation>
    </message>
    <message>
        <source>Коллекция &quot;%1&quot; открыта в другом окне.</source>
        <translation>The collection &quot;%1&quot; is open in another window.</translation>
    </message>
    <message>
        <source>Коллекция &quot;%1&quot; записана более новой версией программы. Она оставлена как есть; в этот раз ничего не запоминается.</source>
        <translation>The collection &quot;%1&quot; was written by a newer version of the program. It is left as it is; this run remembers nothing.</translation>
    </message>
    <message>
        <source>Не удаётся использовать коллекцию &quot;%1&quot;. %2</source>
        <translation>Cannot use the collection &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>Не удаётся использовать коллекцию &quot;%1&quot;. Не удаётся создать её папку: %2</source>
        <translation>Cannot use the collection &quot;%1&quot;. Cannot make its folder: %2</translation>
    </message>
    <message>
        <source>Не удаётся использовать коллекцию &quot;%1&quot;. Не удаётся создать её файл блокировки: %2</source>
        <translation>Cannot use the collection &quot;%1&quot;. Cannot make its lock file: %2</translation>
    </message>
    <message>
        <source>Не удаётся использовать коллекцию &quot;%1&quot;. Не удаётся убрать повреждённый файл: %2</source>
        <translation>Cannot use the collection &quot;%1&quot;. Cannot move the broken file aside: %2</translation>
    </message>
    <message>
        <source>Не удаётся использовать коллекцию &quot;%1&quot;.</source>
        <translation>Cannot use the collection &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Коллекция &quot;%1&quot; повреждена.</source>
        <translation>The collection &quot;%1&quot; is damaged.</translation>
    </message>
    <message>
        <source>Не удаётся прочитать коллекцию &quot;%1&quot;. %2</source>
        <translation>Cannot read the collection &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>Не удаётся прочитать коллекцию &quot;%1&quot;. Она записана более новой версией программы.</source>
        <translation>Cannot read the collection &quot;%1&quot;. It was written by a newer version of the program.</translation>
    </message>
    <message>
        <source>Не удаётся прочитать коллекцию &quot;%1&quot;. Это не файл коллекции.</source>
        <translation>Cannot read the collection &quot;%1&quot;. It is not a collection file.</translation>
    </message>
    <message>
        <source>Не удаётся прочитать коллекцию &quot;%1&quot;. Она записана более старой версией программы; окно или --refresh инструмента обновят её.</source>
        <translation>Cannot read the collection &quot;%1&quot;. It was written by an older version of the program; the window or the tool&apos;s --refresh brings it up to date.</translation>
    </message>
    <message>
        <source>Не удаётся прочитать коллекцию &quot;%1&quot;. Она повреждена или это не файл коллекции.</source>
        <translation>Cannot read the collection &quot;%1&quot;. It is damaged or not a collection file.</translation>
    </message>
    <message>
        <source>Файл коллекции &quot;%1&quot; был повреждён. Он перемещён в &quot;%2&quot;; коллекция начинается пустой.</source>
        <translation>The collection file &quot;%1&quot; was damaged. It was moved to &quot;%2&quot;; the collection starts empty.</translation>
    </message>
    <message>
        <source>Файла больше нет.</source>
        <translation>There is no such file any more.</translation>
    </message>
    <message>
        <source>Файл не удаётся прочитать.</source>
        <translation>The file cannot be read.</translation>
    </message>
    <message>
        <source>Файл изменён после того, как были прочитаны его теги.</source>
        <translation>The file was changed since its tags were read.</translation>
    </message>
    <message>
        <source>Файл только для чтения.</source>
        <translation>The file is read-only.</translation>
    </message>
    <message>
        <source>Папка файла не позволяет создать в ней новый файл.</source>
        <translation>The file&apos;s folder does not allow a new file in it.</translation>
    </message>
    <message>
        <source>Файл на файловой системе только для чтения.</source>
        <translation>The file is on a read-only file system.</translation>
    </message>
    <message>
        <source>На диске не осталось места.</source>
        <translation>There is no room left on the disk.</translation>
    </message>
    <message>
        <source>У файла несколько имён (жёсткие ссылки), а новый тег не помещается в старый.</source>
        <translation>The file has more than one name (hard links), and the new tag does not fit in the old one.</translation>
    </message>
    <message>
        <source>В теге ID3v2 есть байты, не составляющие кадра; он оставлен как есть.</source>
        <translation>Its ID3v2 tag holds bytes that are no frame; it is left as it is.</translation>
    </message>
    <message>
        <source>Текст не в UTF-8.</source>
        <translation>A text is not UTF-8.</translation>
    </message>
    <message>
        <source>Тег получился бы больше, чем допускает ID3v2.</source>
        <translation>The tag would be larger than ID3v2 allows.</translation>
    </message>
    <message>
        <source>Не удаётся записать журнал записи.</source>
        <translation>The journal of the write cannot be written.</translation>
    </message>
    <message>
        <source>Устройство отказало в записи; старые теги возвращены.</source>
        <translation>The device refused the write; the old tags are back.</translation>
    </message>
    <message>
        <source>При проверке файл оказался не тем, что записан; оставлен прежний.</source>
        <translation>Read again, the file was not what was written; the old one is kept.</translation>
    </message>
    <message>
        <source>Прежние теги этого файла не сохранены.</source>
        <translation>No tags from before a change are kept for this file.</translation>
    </message>
    <message>
        <source>Теги &quot;%1&quot; возвращены такими, какими были до прерванной записи.</source>
        <translation>The tags of &quot;%1&quot; are put back as they were before an interrupted write.</translation>
    </message>
    <message>
        <source>Прерванная запись тегов &quot;%1&quot; не началась; файл не изменён.</source>
        <translation>An interrupted write of the tags of &quot;%1&quot; had not begun; the file is as it was.</translation>
    </message>
    <message>
        <source>Прерванная запись тегов &quot;%1&quot; не отменена: файл с тех пор изменён.</source>
        <translation>An interrupted write of the tags of &quot;%1&quot; is not put back: the file was changed since.</translation>
    </message>
    <message>
        <source>Прерванную запись тегов &quot;%1&quot; не отменить: файла нет. %2</source>
        <translation>An interrupted write of the tags of &quot;%1&quot; cannot be put back: the file is gone. %2</translation>
    </message>
    <message>
        <source>Запись журнала прерванной записи неполна; файлы не тронуты.</source>
        <translation>An interrupted write&apos;s journal entry was incomplete; no file was touched.</translation>
    </message>
    <message>
        <source>Теги &quot;%1&quot; пока не удаётся вернуть; попытка будет при следующем запуске. %2</source>
        <translation>The tags of &quot;%1&quot; cannot be put back now; it is tried again next time. %2</translation>
    </message>
    <message>
        <source>Недописанная копия &quot;%1&quot; прерванной записи удалена.</source>
        <translation>The unfinished copy &quot;%1&quot; of an interrupted write is removed.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; не плейлист: программа читает .m3u, .m3u8, .pls и .xspf, а записывает .m3u8 и .xspf.</source>
        <translation>&quot;%1&quot; is no playlist: the program reads .m3u, .m3u8, .pls and .xspf, and writes .m3u8 and .xspf.</translation>
    </message>
    <message>
        <source>Не удаётся открыть плейлист &quot;%1&quot;: %2</source>
        <translation>Cannot open the playlist &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Не удаётся прочитать плейлист &quot;%1&quot;: %2</source>
        <translation>Cannot read the playlist &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; слишком велик для плейлиста (больше 100 МБ); он не прочитан.</source>
        <translation>&quot;%1&quot; is too large for a playlist (over 100 MB); it was not read.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; не текстовый файл, а плейлист должен им быть.</source>
        <translation>&quot;%1&quot; is not a text file, and a playlist must be one.</translation>
    </message>
    <message>
        <source>Плейлист &quot;%1&quot; повреждён: это не правильный XSPF.</source>
        <translation>The playlist &quot;%1&quot; is damaged: it is not well-formed XSPF.</translation>
    </message>
    <message>
        <source>Не удаётся записать плейлист &quot;%1&quot;: %2</source>
        <translation>Cannot write the playlist &quot;%1&quot;: %2</translation>
    </message>
</context>
<context>
    <name>RefreshTexts</name>
    <message>
        <source>«%1»</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source> и ещё %1</source>
        <translation> and %1 more</translation>
    </message>
    <message>
        <source>Добавлено файлов: %1</source>
        <translation>Files added: %1</translation>
    </message>
    <message>
        <source>добавлено: %1</source>
        <translation>added: %1</translation>
    </message>
    <message>
        <source>Удалено файлов: %1</source>
        <translation>Files removed: %1</translation>
    </message>
    <message>
        <source>удалено: %1</source>
        <translation>removed: %1</translation>
    </message>
    <message>
        <source>Перемещено файлов: %1</source>
        <translation>Files moved: %1</translation>
    </message>
    <message>
        <source>перемещено: %1</source>
        <translation>moved: %1</translation>
    </message>
    <message>
        <source>Перечитано файлов: %1</source>
        <translation>Files read again: %1</translation>
    </message>
    <message>
        <source>перечитано: %1</source>
        <translation>read again: %1</translation>
    </message>
    <message>
        <source>Стало недоступно файлов: %1</source>
        <translation>Files now out of reach: %1</translation>
    </message>
    <message>
        <source>стало недоступно: %1</source>
        <translation>now out of reach: %1</translation>
    </message>
    <message>
        <source>Снова доступно файлов: %1</source>
        <translation>Files back in reach: %1</translation>
    </message>
    <message>
        <source>снова доступно: %1</source>
        <translation>back in reach: %1</translation>
    </message>
    <message>
        <source>Коллекция обновлена, изменений нет.</source>
        <translation>Collection updated, nothing changed.</translation>
    </message>
    <message>
        <source>Коллекция обновлена. %1.</source>
        <translation>Collection updated. %1.</translation>
    </message>
    <message>
        <source> Не удалось прочитать папку %1.</source>
        <translation> Could not read the folder %1.</translation>
    </message>
    <message>
        <source> Не удалось прочитать папки %1.</source>
        <translation> Could not read the folders %1.</translation>
    </message>
    <message>
        <source> Пропавшие файлы оставлены недоступными: %1.</source>
        <translation> Missing files were kept as out of reach: %1.</translation>
    </message>
    <message>
        <source>Из папки %1 пропали файлы: %2. Удалить их из коллекции?

Если нет, они останутся в коллекции недоступными.</source>
        <translation>Files have gone from the folder %1: %2. Remove them from the collection?

If not, they stay in the collection, out of reach.</translation>
    </message>
    <message>
        <source>Удалить папку %1 из коллекции? Будет удалено композиций: %2.</source>
        <translation>Remove the folder %1 from the collection? Tracks to be removed: %2.</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Product Name: MP3 Skelno</source>
        <translation>Product Name: MP3 Skelno</translation>
    </message>
    <message>
        <source>Version: 0.1</source>
        <translation>Version: 0.1</translation>
    </message>
    <message>
        <source>Written by the MP3 Skelno developers</source>
        <translation>Written by the MP3 Skelno developers</translation>
    </message>
    <message>
        <source>Gathers MP3 files into a collection by album and performer, and plays them.</source>
        <translation>Gathers MP3 files into a collection by album and performer, and plays them.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Значок программы</source>
        <translation>Program icon</translation>
    </message>
</context>
<context>
    <name>TAddFileForm</name>
    <message>
        <source>Добавить музыку</source>
        <translation>Add Music</translation>
    </message>
    <message>
        <source>Информация о текущей коллекции</source>
        <translation>The collection now</translation>
    </message>
    <message>
        <source>Файлом mp3</source>
        <translation>MP3 files</translation>
    </message>
    <message>
        <source>Результаты поиска</source>
        <translation>Search results</translation>
    </message>
    <message>
        <source>Найдено файлов: </source>
        <translation>Files found: </translation>
    </message>
    <message>
        <source>Начать поиск</source>
        <translation>Start Search</translation>
    </message>
    <message>
        <source>Добавить найденое </source>
        <translation>Add Found Files</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Диск</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Folders</translation>
    </message>
</context>
<context>
    <name>TCollectionTree</name>
    <message>
        <source>Альбомы</source>
        <translation>Albums</translation>
    </message>
    <message>
        <source>Неивестные</source>
        <translation>Unknown Albums</translation>
    </message>
    <message>
        <source>Испольнители и группы</source>
        <translation>Performers and Bands</translation>
    </message>
    <message>
        <source>Неисвестные</source>
        <translation>Unknown Performers</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Folders</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Содержание коллекции</source>
        <translation>Collection</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Информация о композиции</source>
        <translation>Track Information</translation>
    </message>
    <message>
        <source>Песня</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Исполнитель</source>
        <translation>Performer</translation>
    </message>
    <message>
        <source>Альбом</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Год</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Коментарии</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Файл </source>
        <translation>File</translation>
    </message>
    <message>
        <source>Длина трека</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Обложка альбома</source>
        <translation>Album cover</translation>
    </message>
    <message>
        <source>Проиграть</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Пауза </source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Предыдущая</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Следующая</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Проигрывать</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>При выделении</source>
        <translation>On selection</translation>
    </message>
    <message>
        <source>При нажатие</source>
        <translation>On pressing Play</translation>
    </message>
    <message>
        <source>Играть дальше по списку</source>
        <translation>Keep playing down the list</translation>
    </message>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Выравнивание громкости</source>
        <translation>&amp;Volume Levelling</translation>
    </message>
    <message>
        <source>&amp;Открыть ...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>&amp;Добавить файлы</source>
        <translation>&amp;Add Files</translation>
    </message>
    <message>
        <source>О&amp;бновить коллекцию</source>
        <translation>&amp;Refresh Collection</translation>
    </message>
    <message>
        <source>С&amp;ледить за изменениями в папках</source>
        <translation>&amp;Watch Folders for Changes</translation>
    </message>
    <message>
        <source>&amp;Сортировать по алфавиту</source>
        <translation>&amp;Sort Alphabetically</translation>
    </message>
    <message>
        <source>&amp;Показывать папки</source>
        <translation>Show &amp;Folders</translation>
    </message>
    <message>
        <source>&amp;Выкл</source>
        <translation>&amp;Off</translation>
    </message>
    <message>
        <source>По &amp;трекам</source>
        <translation>By &amp;Track</translation>
    </message>
    <message>
        <source>По &amp;альбомам</source>
        <translation>By &amp;Album</translation>
    </message>
    <message>
        <source>О&amp;чистить коллекцию</source>
        <translation>&amp;Clear Collection</translation>
    </message>
    <message>
        <source>Вы&amp;ход</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Справка</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Удалить папку из коллекции</source>
        <translation>R&amp;emove Folder from Collection</translation>
    </message>
    <message>
        <source>&amp;Группировка альбомов</source>
        <translation>Album &amp;grouping</translation>
    </message>
    <message>
        <source>&amp;Альбомы внутри исполнителей</source>
        <translation>Albums &amp;inside performers</translation>
    </message>
    <message>
        <source>По &amp;исполнителю альбома</source>
        <translation>By album &amp;performer</translation>
    </message>
    <message>
        <source>По &amp;названию</source>
        <translation>By &amp;title</translation>
    </message>
    <message>
        <source>&amp;Изменить теги...</source>
        <translation>Edit &amp;Tags...</translation>
    </message>
    <message>
        <source>&amp;Забыть исходные теги</source>
        <translation>Forget the Origi&amp;nal Tags</translation>
    </message>
</context>
<context>
    <name>TagSaving</name>
    <message>
        <source>«%1»: %2</source>
        <translation>“%1”: %2</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Запись тегов</source>
        <translation>Writing Tags</translation>
    </message>
    <message>
        <source>Запись тегов в файлы...</source>
        <translation>Writing the tags into the files...</translation>
    </message>
    <message>
        <source>Записано файлов: %1</source>
        <translation>Files written: %1</translation>
    </message>
    <message>
        <source>без изменений: %1</source>
        <translation>unchanged: %1</translation>
    </message>
    <message>
        <source>не записано: %1</source>
        <translation>not written: %1</translation>
    </message>
    <message>
        <source>не тронуто после отмены: %1</source>
        <translation>left alone after the cancel: %1</translation>
    </message>
    <message>
        <source>И ещё файлов: %1</source>
        <translation>And %1 more files</translation>
    </message>
    <message>
        <source>Не удалось записать теги в файлы:</source>
        <translation>The tags could not be written into these files:</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TAddFileForm</name>
    <message>
        <source>Идёт поиск файлов...</source>
        <translation>Searching for files...</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Остановлено</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Подождите продолжаеться процесс добаления и сортировки песен...</source>
        <translation>Please wait: adding and sorting the songs...</translation>
    </message>
    <message>
        <source>Подождите, идёт обновление коллекции...</source>
        <translation>Please wait: updating the collection...</translation>
    </message>
    <message>
        <source>Не удаётся открыть каталог &quot;%1&quot;</source>
        <translation>Cannot open the folder &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TApplication</name>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TCodePageMenu</name>
    <message>
        <source>Юникод (UTF-8)</source>
        <translation>Unicode (UTF-8)</translation>
    </message>
    <message>
        <source>Кириллица Windows (Windows-1251)</source>
        <translation>Cyrillic Windows (Windows-1251)</translation>
    </message>
    <message>
        <source>Кириллица КОИ-8 (KOI8-R)</source>
        <translation>Cyrillic KOI8 (KOI8-R)</translation>
    </message>
    <message>
        <source>Украинская КОИ-8 (KOI8-U)</source>
        <translation>Ukrainian KOI8 (KOI8-U)</translation>
    </message>
    <message>
        <source>Кириллица DOS (CP866)</source>
        <translation>Cyrillic DOS (CP866)</translation>
    </message>
    <message>
        <source>Кириллица ISO (ISO-8859-5)</source>
        <translation>Cyrillic ISO (ISO-8859-5)</translation>
    </message>
    <message>
        <source>Кириллица Mac (Mac Cyrillic)</source>
        <translation>Cyrillic Mac (Mac Cyrillic)</translation>
    </message>
    <message>
        <source>Западноевропейская (Windows-1252)</source>
        <translation>Western European (Windows-1252)</translation>
    </message>
    <message>
        <source>Кодировка тегов</source>
        <translation>Tag Encoding</translation>
    </message>
    <message>
        <source>Автоматически</source>
        <translation>Automatic</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TCodePagePreview</name>
    <message>
        <source>Кодировка тегов</source>
        <translation>Tag Encoding</translation>
    </message>
    <message>
        <source>Так будут выглядеть теги в кодировке &quot;%1&quot;:</source>
        <translation>The tags as they read in the encoding &quot;%1&quot;:</translation>
    </message>
    <message>
        <source>Автоматически</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Исполнитель</source>
        <translation>Performer</translation>
    </message>
    <message>
        <source>Альбом</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Теги в выбранной кодировке</source>
        <translation>Tags in the chosen encoding</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TCollectionTreeModel</name>
    <message numerus="yes">
        <source>Сыграно: %n раз</source>
        <translation>
            <numerusform>Played %n time</numerusform>
            <numerusform>Played %n times</numerusform>
        </translation>
    </message>
    <message>
        <source>Последний раз: %1</source>
        <translation>Last played: %1</translation>
    </message>
    <message>
        <source>Добавлено: %1</source>
        <translation>Added: %1</translation>
    </message>
    <message>
        <source>Файл недоступен: его диск отключён или папка не читается</source>
        <translation>File out of reach: its drive is not connected or its folder cannot be read</translation>
    </message>
    <message>
        <source>сейчас играет</source>
        <translation>now playing</translation>
    </message>
    <message>
        <source>Диск %1</source>
        <translation>Disc %1</translation>
    </message>
    <message>
        <source>Очередь</source>
        <translation>Queue</translation>
    </message>
    <message>
        <source>Плейлисты</source>
        <translation>Playlists</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TCollectionWatcher</name>
    <message>
        <source>Слежение за папками остановлено: достигнут предел системы. Обновляйте коллекцию клавишей F5.</source>
        <translation>Folder watching stopped: the system&apos;s limit was reached. Refresh the collection with F5.</translation>
    </message>
    <message>
        <source>Папка «%1» на сетевом диске: изменения в ней не видны, обновляйте коллекцию клавишей F5.</source>
        <translation>The folder “%1” is on a network drive: its changes cannot be seen. Refresh the collection with F5.</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TEmptyTreeHint</name>
    <message>
        <source>Нажмите F3, чтобы добавить музыку</source>
        <translation>Press F3 to add music</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TMainForm</name>
    <message>
        <source>файл недоступен</source>
        <translation>file out of reach</translation>
    </message>
    <message>
        <source>Файл недоступен: его диск отключён или папка не читается. Обновите коллекцию (F5), когда он снова будет на месте.</source>
        <translation>File out of reach: its drive is not connected or its folder cannot be read. Refresh the collection (F5) once it is back.</translation>
    </message>
    <message>
        <source>Недоступные файлы пропущены: их диск отключён или папка не читается.</source>
        <translation>Files out of reach were skipped: their drive is not connected or their folder cannot be read.</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Позиция в треке</source>
        <translation>Position in the track</translation>
    </message>
    <message>
        <source>Прошло и всего</source>
        <translation>Elapsed and total</translation>
    </message>
    <message>
        <source>Сейчас играет</source>
        <translation>Now playing</translation>
    </message>
    <message>
        <source>Ошибки проигрывания</source>
        <translation>Playback errors</translation>
    </message>
    <message>
        <source>Строка состояния</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>Вернуть название из тегов</source>
        <translation>Restore the Title from the Tags</translation>
    </message>
    <message>
        <source>Подождите, идёт обновление коллекции...</source>
        <translation>Please wait: updating the collection...</translation>
    </message>
    <message>
        <source>Остановлено</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Удалить из коллекции все файлы и папки?</source>
        <translation>Remove every file and folder from the collection?</translation>
    </message>
    <message>
        <source>Сейчас играет: %1</source>
        <translation>Now playing: %1</translation>
    </message>
    <message>
        <source>Сейчас играет: %1 — %2</source>
        <translation>Now playing: %1 — %2</translation>
    </message>
    <message>
        <source>Не удаётся проиграть файл &quot;%1&quot;. %2</source>
        <translation>Cannot play the file &quot;%1&quot;. %2</translation>
    </message>
    <message>
        <source>&amp;Проигрывание</source>
        <translation>&amp;Playback</translation>
    </message>
    <message>
        <source>&amp;Играть / пауза</source>
        <translation>&amp;Play / Pause</translation>
    </message>
    <message>
        <source>П&amp;ауза</source>
        <translation>P&amp;ause</translation>
    </message>
    <message>
        <source>&amp;Стоп</source>
        <translation>&amp;Stop</translation>
    </message>
    <message>
        <source>С&amp;ледующая</source>
        <translation>&amp;Next</translation>
    </message>
    <message>
        <source>&amp;Предыдущая</source>
        <translation>P&amp;revious</translation>
    </message>
    <message>
        <source>&amp;Громче</source>
        <translation>Volume &amp;Up</translation>
    </message>
    <message>
        <source>&amp;Тише</source>
        <translation>Volume &amp;Down</translation>
    </message>
    <message>
        <source>&amp;Найти</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Дерево коллекции</source>
        <translation>Collection tree</translation>
    </message>
    <message>
        <source>Удалить папку из коллекции</source>
        <translation>Remove Folder from Collection</translation>
    </message>
    <message>
        <source>Изменить теги...</source>
        <translation>Edit Tags...</translation>
    </message>
    <message>
        <source>Записать теги в Юникоде</source>
        <translation>Write the Tags in Unicode</translation>
    </message>
    <message>
        <source>Отменить изменение тегов</source>
        <translation>Undo the Tag Changes</translation>
    </message>
    <message>
        <source>Чтение тегов...</source>
        <translation>Reading the tags...</translation>
    </message>
    <message>
        <source>&amp;Забыть исходные теги (%1)</source>
        <translation>Forget the Origi&amp;nal Tags (%1)</translation>
    </message>
    <message>
        <source>&amp;Забыть исходные теги</source>
        <translation>Forget the Origi&amp;nal Tags</translation>
    </message>
    <message>
        <source>Забыть исходные теги изменённых файлов (%1)? Отменить изменение тегов будет уже нельзя.</source>
        <translation>Forget the original tags of the changed files (%1)? The tag changes can no longer be undone.</translation>
    </message>
    <message>
        <source>Играть следующим</source>
        <translation>Play next</translation>
    </message>
    <message>
        <source>Добавить в очередь</source>
        <translation>Add to queue</translation>
    </message>
    <message>
        <source>Играть сле&amp;дующим</source>
        <translation>Play ne&amp;xt</translation>
    </message>
    <message>
        <source>Добавить в &amp;очередь</source>
        <translation>Add to &amp;queue</translation>
    </message>
    <message>
        <source>О&amp;чистить очередь</source>
        <translation>C&amp;lear queue</translation>
    </message>
    <message>
        <source>&amp;Выкл</source>
        <translation>&amp;Off</translation>
    </message>
    <message>
        <source>&amp;Треки</source>
        <translation>&amp;Tracks</translation>
    </message>
    <message>
        <source>&amp;Альбомы</source>
        <translation>&amp;Albums</translation>
    </message>
    <message>
        <source>&amp;Трек</source>
        <translation>&amp;Track</translation>
    </message>
    <message>
        <source>&amp;Группа</source>
        <translation>&amp;Group</translation>
    </message>
    <message>
        <source>Пере&amp;мешать</source>
        <translation>S&amp;huffle</translation>
    </message>
    <message>
        <source>По&amp;втор</source>
        <translation>R&amp;epeat</translation>
    </message>
    <message>
        <source>Остановить после тек&amp;ущего</source>
        <translation>Stop after &amp;current</translation>
    </message>
    <message>
        <source>Очистить очередь</source>
        <translation>Clear queue</translation>
    </message>
    <message>
        <source>Плейлисты</source>
        <translation>Playlists</translation>
    </message>
    <message>
        <source>MP3 и плейлисты</source>
        <translation>MP3 and playlists</translation>
    </message>
    <message>
        <source>Нов&amp;ый плейлист</source>
        <translation>Ne&amp;w playlist</translation>
    </message>
    <message>
        <source>Добавить в пл&amp;ейлист</source>
        <translation>Add to pla&amp;ylist</translation>
    </message>
    <message>
        <source>Со&amp;хранить плейлист как...</source>
        <translation>Sa&amp;ve playlist as...</translation>
    </message>
    <message>
        <source>Удалить пле&amp;йлист</source>
        <translation>Dele&amp;te playlist</translation>
    </message>
    <message>
        <source>Добавить в плейлист</source>
        <translation>Add to playlist</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TPathOpener</name>
    <message>
        <source>Не удаётся открыть &quot;%1&quot;: %2</source>
        <translation>Cannot open &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Слишком много путей сразу: %1 не открыто</source>
        <translation>Too many paths at once: %1 not opened</translation>
    </message>
    <message>
        <source> (и ещё %1)</source>
        <translation> (and %1 more)</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TPlaylistBranch</name>
    <message>
        <source>Новый плейлист</source>
        <translation>New playlist</translation>
    </message>
    <message>
        <source>Удалить плейлист &quot;%1&quot;? Файлы его записей останутся на месте.</source>
        <translation>Delete the playlist &quot;%1&quot;? The files of its entries stay where they are.</translation>
    </message>
    <message>
        <source>Плейлист записан в &quot;%1&quot;</source>
        <translation>Playlist written to &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Плейлист &quot;%1&quot;: записей: %2, не найдено: %3</source>
        <translation>Playlist &quot;%1&quot;: entries: %2, not found: %3</translation>
    </message>
    <message>
        <source>; веб-адресов пропущено: %1</source>
        <translation>; web addresses left out: %1</translation>
    </message>
    <message>
        <source>Удалить из плейлиста</source>
        <translation>Remove from playlist</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Сохранить плейлист как...</source>
        <translation>Save playlist as...</translation>
    </message>
    <message>
        <source>Удалить плейлист</source>
        <translation>Delete playlist</translation>
    </message>
    <message>
        <source>&amp;Новый плейлист...</source>
        <translation>&amp;New playlist...</translation>
    </message>
    <message>
        <source>Файл не найден: %1</source>
        <translation>File not found: %1</translation>
    </message>
    <message>
        <source>Нет такого плейлиста</source>
        <translation>There is no such playlist</translation>
    </message>
    <message>
        <source>В плейлисте &quot;%1&quot; нечего играть</source>
        <translation>The playlist &quot;%1&quot; has nothing to play</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TTagEditor</name>
    <message>
        <source>Название</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Исполнитель</source>
        <translation>Performer</translation>
    </message>
    <message>
        <source>Альбом</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Исполнитель альбома</source>
        <translation>Album performer</translation>
    </message>
    <message>
        <source>Год</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Номер</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>Диск</source>
        <translation>Disc</translation>
    </message>
    <message>
        <source>Жанр</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Изменить теги</source>
        <translation>Edit Tags</translation>
    </message>
    <message>
        <source>(разные)</source>
        <translation>(various)</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Номер и диск пишутся числом или как &quot;3/12&quot;.</source>
        <translation>The track and the disc are written as a number or as &quot;3/12&quot;.</translation>
    </message>
    <message>
        <source>Ни один файл не изменится.</source>
        <translation>No file will change.</translation>
    </message>
    <message>
        <source>Будет изменено файлов: %1 из %2</source>
        <translation>Files to be changed: %1 of %2</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TTreeSearch</name>
    <message>
        <source>Очистить поиск</source>
        <translation>Clear search</translation>
    </message>
</context>
<context>
    <name>mp3skelno::TUnicodePreview</name>
    <message>
        <source>Записать теги в Юникоде</source>
        <translation>Write the Tags in Unicode</translation>
    </message>
    <message>
        <source>Теги этих файлов уже записаны в Юникоде.</source>
        <translation>The tags of these files are in Unicode already.</translation>
    </message>
    <message>
        <source>Эти тексты будут записаны в Юникоде. Другие программы и плееры сейчас показывают их так, как в среднем столбце. Снимите отметку с файлов, которые менять не нужно.</source>
        <translation>These texts will be written in Unicode. Other programs and players show them now as in the middle column. Untick the files that are to stay as they are.</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Сейчас в других программах</source>
        <translation>In other programs now</translation>
    </message>
    <message>
        <source>Будет записано</source>
        <translation>To be written</translation>
    </message>
    <message>
        <source>Файлы, теги которых будут записаны в Юникоде</source>
        <translation>Files whose tags will be written in Unicode</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
