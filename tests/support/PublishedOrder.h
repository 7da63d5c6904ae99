#pragma once

// clsMaster's 35 properties in the order the component publishes them, as the billing
// front-end declares them: what the class and every listing of a master record must follow.
inline constexpr const char* masterPropertyOrder[] = {"PatientStatus",   "Occupation",
                                                      "SSSGSISNum",      "MotherTelNum",
                                                      "MotherAddress",   "MotherName",
                                                      "FatherTelNum",    "FatherAddress",
                                                      "FatherName",      "SpouseTelNum",
                                                      "SpouseAddress",   "SpouseName",
                                                      "BarangayCaptain", "ContactRelation",
                                                      "ContactTelNum",   "ContactAddress",
                                                      "ContactName",     "EmployerTelNum",
                                                      "EmployerAddress", "EmployerName",
                                                      "LastName",        "FirstName",
                                                      "MiddleName",      "SeniorCitizen",
                                                      "Spouse",          "Religion",
                                                      "Nationality",     "Telephone",
                                                      "BirthDate",       "Town",
                                                      "Barangay",        "Housestreet",
                                                      "CivilStatus",     "Sex",
                                                      "HospitalNumber"};
