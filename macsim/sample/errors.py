"""Refusals end make-sample with status 2 and a message; nothing has been deleted by then."""


class Refusal(Exception):
    status = 2
