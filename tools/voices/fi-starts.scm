;; The Finnish voice has no diphone from silence into a short o or l (the
;; first half of Omena, Onnistuit, Luumu, Leijona, ...), and festival fills
;; such a gap with silence: the word then starts in the middle of its first
;; sound, at full strength. A word's first o is taken from the long o's
;; diphones (#-o:, o:-m, ...: the same vowel, its length already set), and a
;; first l from the word-edge L (#-L); the L's missing diphones into the next
;; sound fall back on the plain l's (L-u -> l-u).
(set! suo_fi_lj_lpc_group
  (mapcar (lambda (p)
            (if (string-equal (car p) "alternates_left")
                (list 'alternates_left (cons '(L l) (cadr p)))
                p))
          suo_fi_lj_lpc_group))
(set! suo_fi_lj_db_name (us_diphone_init suo_fi_lj_lpc_group))
(us_db_select suo_fi_lj_db_name)
(define (lp_fi_first_sound utt)
  (let ((s (utt.relation.first utt 'Segment)))
    (while (and s (string-equal (item.name s) "#")) (set! s (item.next s)))
    (if s
      (cond ((string-equal (item.name s) "o") (item.set_name s "o:"))
            ((string-equal (item.name s) "l") (item.set_name s "L"))))
    utt))
(set! lp_fi_int_targets Int_Targets)
(define (Int_Targets utt) (lp_fi_int_targets utt) (lp_fi_first_sound utt) utt)
