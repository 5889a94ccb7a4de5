# What arch.files_across puts into the user-data store (files.py and files_across.py share it),
# and the library's default keys, which the stores of existing installations were written with.
KEY1, KEY2 = 'KjuoWbeN', 'PtgRyaHc'
USER_DATA = [('hero', '李逍遥'), ('level', '7'), ('colours', '[255, 128, 0]'), ('empty', ''),
             ('note', 'Ødegård ' * 20), ('长安', 'x')]
