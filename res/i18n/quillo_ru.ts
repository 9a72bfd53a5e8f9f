<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>quillo</name>
    <message>
        <source>Поиск папки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбрать папку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключено сервером</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Слишком много подключений</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный пароль</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка сети</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет ответа от сервера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Разработчики Quillo Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Меньше</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проигрыватель</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Программа просмотра</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Воспроизведение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перемотка назад</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перемотка вперед</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обратное воспроизведение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Следующий кадр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Предыдущий кадр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Захват</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Звук вкл/выкл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 окно</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4 окна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9 окон</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Перемотка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Split 9</source>
        <translation>9 окон</translation>
    </message>
    <message>
        <source>Канал 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Канал 9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Последовательность</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Меню</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вверх</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вниз</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбор</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Опции</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Общее</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Всегда вверху (&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Показывать время воспроизведения (&amp;T)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Повтор воспроизведения (&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Использовать DirectDraw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Формат дата/время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Путь к снимкам</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбор…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ок</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>О программе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Версия:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Серт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>© 2026 Разработчики Quillo Viewer. Все права защищены.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation>IP-адрес:</translation>
    </message>
    <message>
        <source>IP address</source>
        <translation>IP-адрес</translation>
    </message>
    <message>
        <source>DVR ID:</source>
        <translation>ID регистратора:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Use dynamic ip service</source>
        <translation>Использовать службу динамических IP</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Network Options</source>
        <translation>Сетевые опции</translation>
    </message>
    <message>
        <source>Always on top (&amp;A)</source>
        <translation>Всегда вверху (&amp;A)</translation>
    </message>
    <message>
        <source>Auto Reconnection (&amp;C)</source>
        <translation>Переподключаться (&amp;C)</translation>
    </message>
    <message>
        <source>Repeat playback (&amp;R)</source>
        <translation>Повтор воспроизведения (&amp;R)</translation>
    </message>
    <message>
        <source>Use DirectDraw</source>
        <translation>Использовать DirectDraw</translation>
    </message>
    <message>
        <source>Connection Timeout:</source>
        <translation>Время ожидания подключения:</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>с</translation>
    </message>
    <message>
        <source>DDNS configuration</source>
        <translation>Настройка DDNS</translation>
    </message>
    <message>
        <source>IP:</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>Path for recal recording</source>
        <translation>Путь для локальной записи</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Выбор...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Ок</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Please enter an integer between %1 and %2.</source>
        <translation>Введите целое число от %1 до %2.</translation>
    </message>
    <message>
        <source>Не удалось создать файл записи:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись остановлена, файл сохранён не полностью:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Запись остановлена: на диске почти не осталось места. Записанное сохранено:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбор диска</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Образ диска…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Образы дисков (*.img *.dd *.raw *.bin *.IMG *.DD);;All Files (*)</source>
        <translation>Образы дисков (*.img *.dd *.raw *.bin *.IMG *.DD);;Все файлы (*)</translation>
    </message>
    <message>
        <source>нет доступа: запустите от имени участника группы disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проверка диска</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проверка диска.........</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Error</source>
        <translation>Ошибка открытия</translation>
    </message>
    <message>
        <source>Список событий</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>НОМЕР:$%03d$   </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
ВРЕМЯ: %02d-%02d-%02d %02d:%02d:%02d</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поиск по времени</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пожалуйста, введите время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начало:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Конец: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка 0--3600сек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Установка интервала</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>минимум(%d)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>максимум(%d)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начальная позиция должна быть меньше конечной!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начальная позиция меньше минимума и меньше максимума</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Конечная позиция больше минимума и меньше максимума</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт в AVI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт завершен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт в формат TVF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Время</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начало экспорта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Конец экспорта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Осталось времени:  %02d:%02d:%02d</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please Set the Output File<byte value="xd"/>
</source>
        <translation>Укажите выходной файл<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>You don&apos;t close the Dialog when you export tvf file!</source>
        <translation>Нельзя закрыть окно во время экспорта в TVF!</translation>
    </message>
    <message>
        <source>Ошибка открытия файла</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения источника на байте %llu: экспорт остановлен, в файлы записано %llu байт.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка записи файла %s: экспорт остановлен.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Экспорт остановлен: %s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения источника на байте %llu: экспорт остановлен, в файлах то, что было до него.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось прочитать %llu байт источника (участков: %d): они прочитаны как нули, кадры в них потеряны. Участки перечислены в манифесте.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл экспорта совпадает с исходным файлом: %s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Каналы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Аудио</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Время на кадре</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Номер камеры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файлы уже существуют. Заменить их?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Входной файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выходной файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Компрессор</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поиск…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Files (*.*);;TVF File Format (*.TVF *.tvf)</source>
        <translation>Все файлы (*.*);;Файлы TVF (*.TVF *.tvf)</translation>
    </message>
    <message>
        <source>AVI File Format (*.AVI *.avi);;MP4 File Format (*.mp4);;Matroska File Format (*.mkv)</source>
        <translation>Файлы AVI (*.AVI *.avi);;Файлы MP4 (*.mp4);;Файлы Matroska (*.mkv)</translation>
    </message>
    <message>
        <source>Сжатие видео</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Компрессор:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Качество:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>по умолчанию</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без сжатия (RGB 24)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Выходной файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поиск...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TVF File Format (*.tvf *.TVF)</source>
        <translation>Файлы TVF (*.tvf *.TVF)</translation>
    </message>
    <message>
        <source>&amp;Открыть файл...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть &amp;диск...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл AVI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Закрыть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Показ времени</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Всегда &amp;сверху</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Воспроизвести</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Пауза</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Следующий кадр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Предыдущий кадр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нормально</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ускорить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Замедлить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начало</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Конец</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Экспорт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Громче</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тише</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Громкость вкл/выкл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Полный экран</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Больше</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>16 окон</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Опции..</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>О программе Quillo Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выход</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Воспроизведение/пауза</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Назад на 10 с</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вперед на 10 с</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Назад на 1 мин</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вперед на 1 мин</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В начало</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В конец</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Последние файлы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Клавиши</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранять пропорции</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Захват видео</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Аудио</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соотношение сторон</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Режим</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Просмотр(Сеть)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Проигрыватель</translation>
    </message>
    <message>
        <source>NetViewer</source>
        <translation>Сетевой просмотр</translation>
    </message>
    <message>
        <source>&amp;Connect...</source>
        <translation>&amp;Подключиться...</translation>
    </message>
    <message>
        <source>Cameras 5-9</source>
        <translation>Камеры 5-9</translation>
    </message>
    <message>
        <source>%1 pic/s %2 kbit/s</source>
        <translation>%1 к/с %2 кбит/с</translation>
    </message>
    <message>
        <source>no picture %1 s</source>
        <translation>нет изображения %1 с</translation>
    </message>
    <message>
        <source>reconnected %1x</source>
        <translation>переподключений: %1</translation>
    </message>
    <message>
        <source>DVR status %1, values %2 %3 %4 %5</source>
        <translation>Состояние DVR %1, значения %2 %3 %4 %5</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключиться</translation>
    </message>
    <message>
        <source>Start Local Recording</source>
        <translation>Начать локальную запись</translation>
    </message>
    <message>
        <source>Stop Local Recording</source>
        <translation>Остановить локальную запись</translation>
    </message>
    <message>
        <source>O&amp;ptions...</source>
        <translation>&amp;Опции...</translation>
    </message>
    <message>
        <source>Dvr Control</source>
        <translation>Управление регистратором</translation>
    </message>
    <message>
        <source>&amp;Audio</source>
        <translation>&amp;Аудио</translation>
    </message>
    <message>
        <source>Volume &amp;Up</source>
        <translation>&amp;Громче</translation>
    </message>
    <message>
        <source>Volume &amp;Down</source>
        <translation>&amp;Тише</translation>
    </message>
    <message>
        <source>&amp;Mute On/Off</source>
        <translation>&amp;Звук вкл/выкл</translation>
    </message>
    <message>
        <source>Local Recording</source>
        <translation>Локальная запись</translation>
    </message>
    <message>
        <source>Always &amp;On Top</source>
        <translation>Всегда &amp;сверху</translation>
    </message>
    <message>
        <source>Full S&amp;creen</source>
        <translation>&amp;Полный экран</translation>
    </message>
    <message>
        <source>&amp;Maximize</source>
        <translation>&amp;Больше</translation>
    </message>
    <message>
        <source>As&amp;pect Ratio</source>
        <translation>&amp;Соотношение сторон</translation>
    </message>
    <message>
        <source>E&amp;xit	Alt+F4</source>
        <translation>&amp;Выход	Alt+F4</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Канал %1</translation>
    </message>
    <message>
        <source>Split 4</source>
        <translation>4 окна</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Rewind</source>
        <translation>Перемотка</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Fast Forward</source>
        <translation>Перемотка вперед</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Воспроизведение</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Меню</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Вверх</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Вниз</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Выбор</translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation>Последовательность</translation>
    </message>
    <message>
        <source>All Files (*);;TVF File Format (*.TVF *.tvf)</source>
        <translation>Все файлы (*);;Файлы TVF (*.TVF *.tvf)</translation>
    </message>
    <message>
        <source>индексация %1 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unkown Video Format</source>
        <translation>Неизвестный формат видео</translation>
    </message>
    <message>
        <source>Unkown Audio Format</source>
        <translation>Неизвестный формат звука</translation>
    </message>
    <message>
        <source>Формат записи:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Формат даты/времени не дает текста или слишком длинный. Выберите другой формат.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Язык (после перезапуска):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Таблица индексов диска не содержит записей: диск воспроизводится в порядке секторов.
The index table holds no record: the disk plays in the order of its sectors.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Таблица индексов не использована: порядок записи восстановлен по блокам самого диска.
The index table was not used: the recording order was rebuilt from the disk&apos;s own blocks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Записано:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>перерыв %1 с</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About Viewer</source>
        <translation>О &amp;программе</translation>
    </message>
    <message>
        <source>Громкость %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Громкость %1% (звук выключен)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Клавиши (? или F1 — закрыть)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Снимок не сохранён:
%1
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Кадры этой записи не читаются как формат %1: вероятно, запись другого типа. Выберите формат записи в Опциях.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранять пропорции кадра</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>файл не найден</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>нет прав доступа</translation>
    </message>
    <message>
        <source>too many levels of symbolic links</source>
        <translation>слишком много уровней символических ссылок</translation>
    </message>
    <message>
        <source>is a directory</source>
        <translation>это папка</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>это не обычный файл</translation>
    </message>
    <message>
        <source>empty file</source>
        <translation>пустой файл</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>не удаётся открыть</translation>
    </message>
    <message>
        <source>not a recording (shorter than one 4096-byte block)</source>
        <translation>не запись (короче одного блока в 4096 байт)</translation>
    </message>
    <message>
        <source>not a recording (no frames found)</source>
        <translation>не запись (кадры не найдены)</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>не хватает памяти</translation>
    </message>
    <message>
        <source>cannot start the export</source>
        <translation>не удаётся начать экспорт</translation>
    </message>
    <message>
        <source>cannot open %s</source>
        <translation>не удаётся открыть %s</translation>
    </message>
    <message>
        <source>%s: its size cannot be found</source>
        <translation>%s: не удаётся узнать размер</translation>
    </message>
    <message>
        <source>the marked span is not inside the recording</source>
        <translation>отмеченный участок не лежит внутри записи</translation>
    </message>
    <message>
        <source>%s: is a directory</source>
        <translation>%s: это папка</translation>
    </message>
    <message>
        <source>%s: is a block device (not written to)</source>
        <translation>%s: это блочное устройство (запись на него не ведётся)</translation>
    </message>
    <message>
        <source>%s: is the input recording; an export never writes over its input</source>
        <translation>%s: это исходная запись; экспорт никогда не пишет поверх исходных данных</translation>
    </message>
    <message>
        <source>%s: already exists</source>
        <translation>%s: уже существует</translation>
    </message>
    <message>
        <source>read error in the block at byte %llu; the files hold the %llu bytes before it</source>
        <translation>ошибка чтения в блоке на байте %llu; в файлах записаны %llu байт до него</translation>
    </message>
    <message>
        <source>%llu bytes of the source could not be read (%llu range): zeros in the copy</source>
        <translation>не удалось прочитать %llu байт источника (участков: %llu): в копии на их месте нули</translation>
    </message>
    <message>
        <source>%llu bytes of the source could not be read (%llu ranges): zeros in the copy</source>
        <translation>не удалось прочитать %llu байт источника (участков: %llu): в копии на их месте нули</translation>
    </message>
    <message>
        <source>OpenGL не используется: окна на этом экране (%1) не выводят OpenGL.
Кадры выводятся без него.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL не используется: не удалось создать контекст OpenGL (нет работающего драйвера).
Кадры выводятся без него.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL не используется: формат пикселей экрана не поддерживается (нужен RGB 15, 16, 24 или 32 бита).
Кадры выводятся без него.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL не используется: видеокарта не прошла проверку вывода кадра.
Кадры выводятся без него.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL не используется: не удалось создать поверхности для кадров.
Кадры выводятся без него.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your graphic card does not fully support DirectDraw.</source>
        <translation>Ваша видеокарта не полностью поддерживает OpenGL.</translation>
    </message>
    <message>
        <source>Display error</source>
        <translation>Ошибка изображения</translation>
    </message>
    <message>
        <source>Заголовки блоков этой записи не соответствуют формату %1: вероятно, запись другого типа, и камеры могут оказаться не на своих местах. Выберите формат записи в Опциях.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SNAPSHOT</source>
        <translation>СНИМОК</translation>
    </message>
    <message>
        <source>  SNAPSHOT DONE<byte value="xd"/>
</source>
        <translation>  СНИМОК СОХРАНЁН<byte value="xd"/>
</translation>
    </message>
</context>
</TS>
