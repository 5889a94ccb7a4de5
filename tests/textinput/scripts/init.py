# init: nothing to prepare for the edit-field test.
