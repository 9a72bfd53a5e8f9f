<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>quillo</name>
    <message>
        <source>Поиск папки</source>
        <translation>Browse for Folder</translation>
    </message>
    <message>
        <source>Выбрать папку</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Отключение</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Отключено сервером</source>
        <translation>Disconnected by the server</translation>
    </message>
    <message>
        <source>Слишком много подключений</source>
        <translation>Too many connections</translation>
    </message>
    <message>
        <source>Неверный пароль</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>Ошибка сети</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>Нет ответа от сервера</source>
        <translation>No answer from the server</translation>
    </message>
    <message>
        <source>Разработчики Quillo Viewer</source>
        <translation>The Quillo Viewer developers</translation>
    </message>
    <message>
        <source>Меньше</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Проигрыватель</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>Программа просмотра</source>
        <translation>Network viewer</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Воспроизведение</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Перемотка назад</source>
        <translation>Fast rewind</translation>
    </message>
    <message>
        <source>Перемотка вперед</source>
        <translation>Fast forward</translation>
    </message>
    <message>
        <source>Обратное воспроизведение</source>
        <translation>Play backwards</translation>
    </message>
    <message>
        <source>Следующий кадр</source>
        <translation>Next frame</translation>
    </message>
    <message>
        <source>Предыдущий кадр</source>
        <translation>Previous frame</translation>
    </message>
    <message>
        <source>Захват</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>Звук вкл/выкл</source>
        <translation>Sound on/off</translation>
    </message>
    <message>
        <source>1 окно</source>
        <translation>1 window</translation>
    </message>
    <message>
        <source>4 окна</source>
        <translation>4 windows</translation>
    </message>
    <message>
        <source>9 окон</source>
        <translation>9 windows</translation>
    </message>
    <message>
        <source>&amp;Перемотка</source>
        <translation>&amp;Rewind</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Split 9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 1</source>
        <translation>Channel 1</translation>
    </message>
    <message>
        <source>Канал 2</source>
        <translation>Channel 2</translation>
    </message>
    <message>
        <source>Канал 3</source>
        <translation>Channel 3</translation>
    </message>
    <message>
        <source>Канал 4</source>
        <translation>Channel 4</translation>
    </message>
    <message>
        <source>Канал 5</source>
        <translation>Channel 5</translation>
    </message>
    <message>
        <source>Канал 6</source>
        <translation>Channel 6</translation>
    </message>
    <message>
        <source>Канал 7</source>
        <translation>Channel 7</translation>
    </message>
    <message>
        <source>Канал 8</source>
        <translation>Channel 8</translation>
    </message>
    <message>
        <source>Канал 9</source>
        <translation>Channel 9</translation>
    </message>
    <message>
        <source>Последовательность</source>
        <translation>Sequence</translation>
    </message>
    <message>
        <source>Меню</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Выбор</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Опции</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Общее</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Всегда вверху (&amp;A)</source>
        <translation>&amp;Always on top</translation>
    </message>
    <message>
        <source>Показывать время воспроизведения (&amp;T)</source>
        <translation>Show the playback &amp;time</translation>
    </message>
    <message>
        <source>Повтор воспроизведения (&amp;R)</source>
        <translation>&amp;Repeat playback</translation>
    </message>
    <message>
        <source>Использовать DirectDraw</source>
        <translation>Accelerated display (OpenGL)</translation>
    </message>
    <message>
        <source>Формат дата/время</source>
        <translation>Date/time format</translation>
    </message>
    <message>
        <source>Путь к снимкам</source>
        <translation>Snapshot folder</translation>
    </message>
    <message>
        <source>Выбор…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>Ок</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Версия:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Серт:</source>
        <translation>Library:</translation>
    </message>
    <message>
        <source>© 2026 Разработчики Quillo Viewer. Все права защищены.</source>
        <translation>© 2026 The Quillo Viewer developers. All rights reserved.</translation>
    </message>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DVR ID:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use dynamic ip service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always on top (&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Reconnection (&amp;C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repeat playback (&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use DirectDraw</source>
        <translation>Accelerated display (OpenGL)</translation>
    </message>
    <message>
        <source>Connection Timeout:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DDNS configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path for recal recording</source>
        <translation>Folder for local recording</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter an integer between %1 and %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось создать файл записи:
%1</source>
        <translation>The recording file could not be created:
%1</translation>
    </message>
    <message>
        <source>Запись остановлена, файл сохранён не полностью:
%1</source>
        <translation>Recording stopped, the file was not saved completely:
%1</translation>
    </message>
    <message>
        <source>Запись остановлена: на диске почти не осталось места. Записанное сохранено:
%1</source>
        <translation>Recording stopped: the disk is almost full. What was recorded is saved:
%1</translation>
    </message>
    <message>
        <source>Выбор диска</source>
        <translation>Choose a disk</translation>
    </message>
    <message>
        <source>Образ диска…</source>
        <translation>Disk image…</translation>
    </message>
    <message>
        <source>Образы дисков (*.img *.dd *.raw *.bin *.IMG *.DD);;All Files (*)</source>
        <translation>Disk images (*.img *.dd *.raw *.bin *.IMG *.DD);;All Files (*)</translation>
    </message>
    <message>
        <source>нет доступа: запустите от имени участника группы disk</source>
        <translation>no access: run as a member of the disk group</translation>
    </message>
    <message>
        <source>Проверка диска</source>
        <translation>Checking the disk</translation>
    </message>
    <message>
        <source>Проверка диска.........</source>
        <translation>Checking the disk.........</translation>
    </message>
    <message>
        <source>Open Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Список событий</source>
        <translation>Event list</translation>
    </message>
    <message>
        <source>НОМЕР:$%03d$   </source>
        <translation>NUMBER:$%03d$   </translation>
    </message>
    <message>
        <source>
ВРЕМЯ: %02d-%02d-%02d %02d:%02d:%02d</source>
        <translation>
TIME: %02d-%02d-%02d %02d:%02d:%02d</translation>
    </message>
    <message>
        <source>Поиск по времени</source>
        <translation>Time search</translation>
    </message>
    <message>
        <source>Пожалуйста, введите время</source>
        <translation>Please enter the time</translation>
    </message>
    <message>
        <source>Начало:</source>
        <translation>Start:</translation>
    </message>
    <message>
        <source>Конец: </source>
        <translation>End: </translation>
    </message>
    <message>
        <source>Ошибка 0--3600сек</source>
        <translation>Error 0--3600 s</translation>
    </message>
    <message>
        <source>Установка интервала</source>
        <translation>Set interval</translation>
    </message>
    <message>
        <source>минимум(%d)</source>
        <translation>minimum(%d)</translation>
    </message>
    <message>
        <source>максимум(%d)</source>
        <translation>maximum(%d)</translation>
    </message>
    <message>
        <source>Начальная позиция должна быть меньше конечной!</source>
        <translation>The start position must be less than the end position!</translation>
    </message>
    <message>
        <source>Начальная позиция меньше минимума и меньше максимума</source>
        <translation>The start position is below the minimum and below the maximum</translation>
    </message>
    <message>
        <source>Конечная позиция больше минимума и меньше максимума</source>
        <translation>The end position is above the minimum and below the maximum</translation>
    </message>
    <message>
        <source>Экспорт в AVI</source>
        <translation>Export to AVI</translation>
    </message>
    <message>
        <source>Экспорт завершен</source>
        <translation>Export finished</translation>
    </message>
    <message>
        <source>Экспорт в формат TVF</source>
        <translation>Export to TVF</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Начало экспорта</source>
        <translation>Export started</translation>
    </message>
    <message>
        <source>Конец экспорта</source>
        <translation>Export finished</translation>
    </message>
    <message>
        <source>Осталось времени:  %02d:%02d:%02d</source>
        <translation>Time left:  %02d:%02d:%02d</translation>
    </message>
    <message>
        <source>Please Set the Output File<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You don&apos;t close the Dialog when you export tvf file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка открытия файла</source>
        <translation>The file cannot be opened</translation>
    </message>
    <message>
        <source>Ошибка чтения источника на байте %llu: экспорт остановлен, в файлы записано %llu байт.</source>
        <translation>Read error in the source at byte %llu: export stopped, %llu bytes written to the files.</translation>
    </message>
    <message>
        <source>Ошибка записи файла %s: экспорт остановлен.</source>
        <translation>Write error in file %s: export stopped.</translation>
    </message>
    <message>
        <source>Экспорт остановлен: %s</source>
        <translation>Export stopped: %s</translation>
    </message>
    <message>
        <source>Ошибка чтения источника на байте %llu: экспорт остановлен, в файлах то, что было до него.</source>
        <translation>Read error in the source at byte %llu: the export stopped; the files hold what came before it.</translation>
    </message>
    <message>
        <source>Не удалось прочитать %llu байт источника (участков: %d): они прочитаны как нули, кадры в них потеряны. Участки перечислены в манифесте.</source>
        <translation>%llu bytes of the source could not be read (%d ranges): read as zeros, the pictures there are lost. The ranges are listed in the manifest.</translation>
    </message>
    <message>
        <source>Файл экспорта совпадает с исходным файлом: %s</source>
        <translation>The export file is the source file: %s</translation>
    </message>
    <message>
        <source>Каналы</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Аудио</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Время на кадре</source>
        <translation>Time stamp</translation>
    </message>
    <message>
        <source>Номер камеры</source>
        <translation>Camera name</translation>
    </message>
    <message>
        <source>Файлы уже существуют. Заменить их?</source>
        <translation>The files exist already. Replace them?</translation>
    </message>
    <message>
        <source>Входной файл</source>
        <translation>Input file</translation>
    </message>
    <message>
        <source>Выходной файл</source>
        <translation>Output file</translation>
    </message>
    <message>
        <source>Компрессор</source>
        <translation>Compressor</translation>
    </message>
    <message>
        <source>Поиск…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>All Files (*.*);;TVF File Format (*.TVF *.tvf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVI File Format (*.AVI *.avi);;MP4 File Format (*.mp4);;Matroska File Format (*.mkv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сжатие видео</source>
        <translation>Video compression</translation>
    </message>
    <message>
        <source>Компрессор:</source>
        <translation>Compressor:</translation>
    </message>
    <message>
        <source>Качество:</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>по умолчанию</source>
        <translation>default</translation>
    </message>
    <message>
        <source>Без сжатия (RGB 24)</source>
        <translation>Uncompressed (RGB 24)</translation>
    </message>
    <message>
        <source>&amp;Выходной файл</source>
        <translation>&amp;Output file</translation>
    </message>
    <message>
        <source>Поиск...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>TVF File Format (*.tvf *.TVF)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Открыть файл...</source>
        <translation>&amp;Open file...</translation>
    </message>
    <message>
        <source>Открыть &amp;диск...</source>
        <translation>Open &amp;disk...</translation>
    </message>
    <message>
        <source>Файл AVI</source>
        <translation>AVI file</translation>
    </message>
    <message>
        <source>&amp;Закрыть</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Показ времени</source>
        <translation>Show time</translation>
    </message>
    <message>
        <source>Всегда &amp;сверху</source>
        <translation>Always on &amp;top</translation>
    </message>
    <message>
        <source>&amp;Воспроизвести</source>
        <translation>&amp;Play</translation>
    </message>
    <message>
        <source>&amp;Пауза</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>&amp;Следующий кадр</source>
        <translation>&amp;Next frame</translation>
    </message>
    <message>
        <source>&amp;Предыдущий кадр</source>
        <translation>Pre&amp;vious frame</translation>
    </message>
    <message>
        <source>Нормально</source>
        <translation>Normal speed</translation>
    </message>
    <message>
        <source>Ускорить</source>
        <translation>Faster</translation>
    </message>
    <message>
        <source>Замедлить</source>
        <translation>Slower</translation>
    </message>
    <message>
        <source>Начало</source>
        <translation>Mark in</translation>
    </message>
    <message>
        <source>Конец</source>
        <translation>Mark out</translation>
    </message>
    <message>
        <source>&amp;Экспорт</source>
        <translation>&amp;Export</translation>
    </message>
    <message>
        <source>Громче</source>
        <translation>Louder</translation>
    </message>
    <message>
        <source>Тише</source>
        <translation>Quieter</translation>
    </message>
    <message>
        <source>&amp;Громкость вкл/выкл</source>
        <translation>&amp;Sound on/off</translation>
    </message>
    <message>
        <source>Полный экран</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>&amp;Больше</source>
        <translation>&amp;Maximise</translation>
    </message>
    <message>
        <source>16 окон</source>
        <translation>16 windows</translation>
    </message>
    <message>
        <source>Опции..</source>
        <translation>Options..</translation>
    </message>
    <message>
        <source>О программе Quillo Viewer</source>
        <translation>About Quillo Viewer</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Воспроизведение/пауза</source>
        <translation>Play/pause</translation>
    </message>
    <message>
        <source>Назад на 10 с</source>
        <translation>Back 10 s</translation>
    </message>
    <message>
        <source>Вперед на 10 с</source>
        <translation>Forward 10 s</translation>
    </message>
    <message>
        <source>Назад на 1 мин</source>
        <translation>Back 1 min</translation>
    </message>
    <message>
        <source>Вперед на 1 мин</source>
        <translation>Forward 1 min</translation>
    </message>
    <message>
        <source>В начало</source>
        <translation>To the start</translation>
    </message>
    <message>
        <source>В конец</source>
        <translation>To the end</translation>
    </message>
    <message>
        <source>Последние файлы</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>Клавиши</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Сохранять пропорции</source>
        <translation>Keep aspect</translation>
    </message>
    <message>
        <source>Захват видео</source>
        <translation>Video capture</translation>
    </message>
    <message>
        <source>&amp;Аудио</source>
        <translation>&amp;Audio</translation>
    </message>
    <message>
        <source>Соотношение сторон</source>
        <translation>Aspect ratio</translation>
    </message>
    <message>
        <source>Режим</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>Просмотр(Сеть)</source>
        <translation>Viewer(Net)</translation>
    </message>
    <message>
        <source>Player</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NetViewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Connect...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cameras 5-9</source>
        <translation>Cameras 5-9</translation>
    </message>
    <message>
        <source>%1 pic/s %2 kbit/s</source>
        <translation>%1 pic/s %2 kbit/s</translation>
    </message>
    <message>
        <source>no picture %1 s</source>
        <translation>no picture %1 s</translation>
    </message>
    <message>
        <source>reconnected %1x</source>
        <translation>reconnected %1x</translation>
    </message>
    <message>
        <source>DVR status %1, values %2 %3 %4 %5</source>
        <translation>DVR status %1, values %2 %3 %4 %5</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Local Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Local Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>O&amp;ptions...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dvr Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume &amp;Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume &amp;Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Mute On/Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Always &amp;On Top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full S&amp;creen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Maximize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As&amp;pect Ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit	Alt+F4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Split 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rewind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fast Forward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Files (*);;TVF File Format (*.TVF *.tvf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>индексация %1 %</source>
        <translation>indexing %1 %</translation>
    </message>
    <message>
        <source>Unkown Video Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unkown Audio Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Формат записи:</source>
        <translation>Recording format:</translation>
    </message>
    <message>
        <source>Формат даты/времени не дает текста или слишком длинный. Выберите другой формат.</source>
        <translation>The date/time format gives no text or is too long. Choose another format.</translation>
    </message>
    <message>
        <source>Язык (после перезапуска):</source>
        <translation>Language (after a restart):</translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation>As the system</translation>
    </message>
    <message>
        <source>Таблица индексов диска не содержит записей: диск воспроизводится в порядке секторов.
The index table holds no record: the disk plays in the order of its sectors.</source>
        <translation>The index table holds no record: the disk plays in the order of its sectors.</translation>
    </message>
    <message>
        <source>Таблица индексов не использована: порядок записи восстановлен по блокам самого диска.
The index table was not used: the recording order was rebuilt from the disk&apos;s own blocks.</source>
        <translation>The index table was not used: the recording order was rebuilt from the disk&apos;s own blocks.</translation>
    </message>
    <message>
        <source>Записано:</source>
        <translation>Recorded:</translation>
    </message>
    <message>
        <source>перерыв %1 с</source>
        <translation>gap of %1 s</translation>
    </message>
    <message>
        <source>&amp;About Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Громкость %1%</source>
        <translation>Volume %1%</translation>
    </message>
    <message>
        <source>Громкость %1% (звук выключен)</source>
        <translation>Volume %1% (muted)</translation>
    </message>
    <message>
        <source>Клавиши (? или F1 — закрыть)</source>
        <translation>Keys (? or F1 to close)</translation>
    </message>
    <message>
        <source>Снимок не сохранён:
%1
%2</source>
        <translation>The snapshot was not saved:
%1
%2</translation>
    </message>
    <message>
        <source>Кадры этой записи не читаются как формат %1: вероятно, запись другого типа. Выберите формат записи в Опциях.</source>
        <translation>The pictures of this recording do not read as format %1: it is probably a recording of another type. Choose the recording format in Options.</translation>
    </message>
    <message>
        <source>Сохранять пропорции кадра</source>
        <translation>Keep aspect</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too many levels of symbolic links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>empty file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a recording (shorter than one 4096-byte block)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a recording (no frames found)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot start the export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open %s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%s: its size cannot be found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the marked span is not inside the recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%s: is a directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%s: is a block device (not written to)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%s: is the input recording; an export never writes over its input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%s: already exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read error in the block at byte %llu; the files hold the %llu bytes before it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%llu bytes of the source could not be read (%llu range): zeros in the copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%llu bytes of the source could not be read (%llu ranges): zeros in the copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL не используется: окна на этом экране (%1) не выводят OpenGL.
Кадры выводятся без него.</source>
        <translation>OpenGL is not used: windows on this display (%1) cannot draw with OpenGL.
Pictures are drawn without it.</translation>
    </message>
    <message>
        <source>OpenGL не используется: не удалось создать контекст OpenGL (нет работающего драйвера).
Кадры выводятся без него.</source>
        <translation>OpenGL is not used: no OpenGL context could be made (no working driver).
Pictures are drawn without it.</translation>
    </message>
    <message>
        <source>OpenGL не используется: формат пикселей экрана не поддерживается (нужен RGB 15, 16, 24 или 32 бита).
Кадры выводятся без него.</source>
        <translation>OpenGL is not used: the screen&apos;s pixel format is not supported (RGB of 15, 16, 24 or 32 bits is needed).
Pictures are drawn without it.</translation>
    </message>
    <message>
        <source>OpenGL не используется: видеокарта не прошла проверку вывода кадра.
Кадры выводятся без него.</source>
        <translation>OpenGL is not used: the graphics card failed the picture test.
Pictures are drawn without it.</translation>
    </message>
    <message>
        <source>OpenGL не используется: не удалось создать поверхности для кадров.
Кадры выводятся без него.</source>
        <translation>OpenGL is not used: the surfaces for the pictures could not be made.
Pictures are drawn without it.</translation>
    </message>
    <message>
        <source>Your graphic card does not fully support DirectDraw.</source>
        <translation>Your graphics card does not fully support OpenGL.</translation>
    </message>
    <message>
        <source>Display error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Заголовки блоков этой записи не соответствуют формату %1: вероятно, запись другого типа, и камеры могут оказаться не на своих местах. Выберите формат записи в Опциях.</source>
        <translation>The block headers of this recording do not match format %1: it is probably a recording of another type, and the cameras may show in the wrong places. Choose the recording format in Options.</translation>
    </message>
    <message>
        <source>SNAPSHOT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  SNAPSHOT DONE<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
