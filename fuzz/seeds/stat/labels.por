ASCII SPSS PORT FILE                    seed file                               
                                                                                
                                        0000000000000000000000000000000000000000
0000000000000000000000000123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrst
uvwxyz .<(+|&[]!$*);^-/0,%_>?`:#@'="00000000000000000000000000000000000000000000
00000000000000000000000000000000000000000000000000000000SPSSPORTA8/202401016/120
0001B/seed writer42/5B/70/2/ID5/8/2/5/8/2/CA/Identifier7A/4/CITY1/A/0/1/A/0/D1/2
/ID2/1/3/one2.F/4/moreF1/9/Antwerpen2.F/4/Gent*.0/-3/6/BruggeZZZZZZZZZZZZZZZZZZZ
